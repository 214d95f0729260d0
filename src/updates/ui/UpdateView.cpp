/*
 * Builds the update window's content for one updater state at a time. setState() stores the state
 * and normally calls rebuild(), which throws the old content away and stacks a header, then notes,
 * a message or a progress line, then buttons, as the stage requires. While a download stays in its
 * stage, only the progress line and the subtitle are changed in place. m_header, m_progress and
 * m_notes point into the current content and are reset whenever it is replaced. Button clicks
 * leave as signals and change nothing here.
 */
#include "updates/ui/UpdateView.h"

#include "design/ButtonStyles.h"
#include "design/CircleButton.h"
#include "design/InkButton.h"
#include "design/MenuButton.h"
#include "design/SoftButton.h"
#include "design/SymbolView.h"
#include "design/TextButton.h"
#include "design/MonoColors.h"
#include "design/PageHeader.h"
#include "design/Style.h"
#include "design/Surfaces.h"
#include "design/Theme.h"
#include "platform/Appearance.h"
#include "updates/ui/ProgressLine.h"
#include "updates/ui/ReleaseNotesView.h"
#include "updates/ui/UpdateStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace tovali {

using Stage = UpdateState::Stage;

namespace {

// Decimal units with one digit after the point, written as the user's locale does: 1,500,000 bytes
// reads "1.5 MB" in English.
QString dataSize(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// The widgets below the header are inset like the header's own text.
QWidget* inset(QWidget* w)
{
    // The layout makes w a child of the box, so deleting the content later deletes both.
    auto* box = new QWidget;
    auto* l = new QHBoxLayout(box);
    const int outer = int(st::updateWindow.outer);
    l->setContentsMargins(outer, 0, outer, 0);
    l->addWidget(w);
    return box;
}

} // namespace

UpdateView::UpdateView(const QString& ourVersion, QWidget* parent)
    : QWidget(parent), m_ourVersion(ourVersion)
{
    setFixedWidth(int(st::updateWindow.width));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Colours are read when the content is built, so a change of appearance builds it anew.
    connect(&Theme::appearance(), &Appearance::changed, this, [this] {
        // Before the first setState() there is nothing on show to recolour, and that call will
        // read the current colours anyway.
        if (m_built)
            rebuild();
    });
}

// Empty until a state with a header has been built; the idle stage has none.
QString UpdateView::title() const
{
    return m_header ? m_header->titleLabel()->text() : QString();
}

QString UpdateView::subtitle() const
{
    return m_header ? m_header->subtitleLabel()->text() : QString();
}

void UpdateView::setState(const UpdateState& state, bool installsArchives)
{
    // Has to be worked out before the two assignments below overwrite the values it compares.
    // Until something is built it is false, so the first call always rebuilds.
    const bool sameStage =
        m_built && state.stage == m_state.stage && installsArchives == m_installsArchives;
    m_state = state;
    m_installsArchives = installsArchives;
    // Progress moves the line and the byte count only, without building anything anew.
    if (sameStage && state.stage == Stage::downloading && m_progress && m_header) {
        m_progress->setFraction(downloadFraction());
        m_header->subtitleLabel()->setText(downloadText(), false);
        return;
    }
    rebuild();
}

// A total of zero or less means the size is not known yet and gives 0, which also avoids dividing
// by zero. 5 MB received of 20 MB gives 0.25.
qreal UpdateView::downloadFraction() const
{
    return m_state.total > 0 ? qreal(m_state.received) / qreal(m_state.total) : 0.0;
}

QString UpdateView::downloadText() const
{
    return QStringLiteral("%1 of %2").arg(dataSize(m_state.received), dataSize(m_state.total));
}

// Replaces the whole content with widgets for m_state. The add functions append to m_content's
// layout, so the order of the calls in each case is the order from top to bottom.
void UpdateView::rebuild()
{
    m_built = true;
    // Takes the header, progress line and notes with it as children, so the three pointers are
    // cleared at once. Stages that don't create one leave it null, and title(), subtitle() and
    // setState() test for that.
    delete m_content;
    m_header = nullptr;
    m_progress = nullptr;
    m_notes = nullptr;
    m_content = new QWidget(this);
    auto* column = new QVBoxLayout(m_content);
    const auto& s = st::updateWindow;
    column->setContentsMargins(0, 0, 0, int(s.bottom));
    column->setSpacing(int(s.gap));
    m_column->addWidget(m_content);

    const QString version = m_state.update ? m_state.update->item.displayVersion : QString();
    // Set only when the update names a valid address. The button handlers capture a copy, so they
    // keep the page this content was built for even if m_state changes.
    const std::optional<QUrl> page = m_state.update && m_state.update->item.releasePage.isValid()
                                         ? std::optional<QUrl>(m_state.update->item.releasePage)
                                         : std::nullopt;

    switch (m_state.stage) {
    // Leaves the content empty; UpdateWindow hides the panel in this stage.
    case Stage::idle:
        break;
    case Stage::checking: {
        addHeader(QStringLiteral("Checking for updates…"), QString());
        addProgress(true);
        auto* row = addButtonRow();
        auto* cancel = new SoftButton(QStringLiteral("Cancel"), false, s.softButtonHeight);
        connect(cancel, &QAbstractButton::clicked, this, &UpdateView::cancelRequested);
        row->addWidget(cancel);
        break;
    }
    case Stage::available: {
        addHeader(
            QStringLiteral("A new version of Tovali is available"),
            QStringLiteral("Tovali %1 is available — you have %2.").arg(version, m_ourVersion));
        // This stage must come with an update, since the item is read here without a test.
        addNotes(m_state.update->item);
        auto* row = addButtonRow();
        auto* skip = new TextButton(QStringLiteral("Skip This Version"));
        connect(skip, &QAbstractButton::clicked, this, &UpdateView::skipRequested);
        // Index 0 is in front of the row's stretch, which puts this button at the left edge while
        // those added later gather at the right.
        row->insertWidget(0, skip);
        auto* later = new SoftButton(QStringLiteral("Remind Me Later"), false, s.softButtonHeight);
        connect(later, &QAbstractButton::clicked, this, &UpdateView::remindLaterRequested);
        row->addWidget(later);
        // The main button depends on whether this copy can install the update itself. If it can't,
        // the user is sent to the release page, and the button is disabled when there is no page.
        if (m_installsArchives) {
            auto* install = new InkButton(QStringLiteral("Install and Relaunch"), false);
            connect(install, &QAbstractButton::clicked, this, &UpdateView::installRequested);
            row->addWidget(install);
        } else {
            auto* open = new InkButton(QStringLiteral("Open Release Page"), false);
            open->setEnabled(page.has_value());
            connect(open, &QAbstractButton::clicked, this, [this, page] {
                if (page)
                    emit releasePageRequested(*page);
            });
            row->addWidget(open);
        }
        break;
    }
    case Stage::downloading: {
        addHeader(QStringLiteral("Downloading Tovali %1…").arg(version), downloadText());
        addProgress(false);
        auto* row = addButtonRow();
        auto* cancel = new SoftButton(QStringLiteral("Cancel"), false, s.softButtonHeight);
        connect(cancel, &QAbstractButton::clicked, this, &UpdateView::cancelRequested);
        row->addWidget(cancel);
        break;
    }
    // No button row: this stage offers no way to cancel, and UpdateWindow ignores Escape during it
    // too.
    case Stage::installing:
        addHeader(QStringLiteral("Installing Tovali %1…").arg(version),
                  QStringLiteral("Tovali restarts when the new version is in place."));
        addProgress(true);
        break;
    case Stage::upToDate: {
        addHeader(QStringLiteral("You’re up to date"),
                  QStringLiteral("Tovali %1 is the newest version available.").arg(m_ourVersion));
        auto* row = addButtonRow();
        auto* ok = new InkButton(QStringLiteral("OK"), false);
        connect(ok, &QAbstractButton::clicked, this, &UpdateView::doneRequested);
        row->addWidget(ok);
        break;
    }
    case Stage::failed: {
        // Whether an update is present tells the two failures apart: with one, installing it
        // failed; without one, the check itself did.
        addHeader(m_state.update ? QStringLiteral("Tovali %1 could not be installed").arg(version)
                                 : QStringLiteral("The update check failed"),
                  m_state.update ? QStringLiteral("The version you have stays as it is.")
                                 : QString());
        addMessage(m_state.error);
        auto* row = addButtonRow();
        if (page) {
            auto* open =
                new SoftButton(QStringLiteral("Open Release Page"), false, s.softButtonHeight);
            connect(open, &QAbstractButton::clicked, this,
                    [this, page] { emit releasePageRequested(*page); });
            row->addWidget(open);
        }
        auto* ok = new InkButton(QStringLiteral("OK"), false);
        connect(ok, &QAbstractButton::clicked, this, &UpdateView::doneRequested);
        row->addWidget(ok);
        break;
    }
    }
    // A child made under a parent already on screen starts out hidden, so it is shown here.
    // updateGeometry() then reports that the size hint may have changed.
    m_content->show();
    updateGeometry();
}

void UpdateView::addHeader(const QString& title, const QString& subtitle)
{
    m_header = new PageHeader(title, subtitle);
    m_content->layout()->addWidget(m_header);
}

// Blank notes, including ones of spaces only, add no card, and m_notes stays null.
void UpdateView::addNotes(const AppcastItem& item)
{
    if (item.notes.trimmed().isEmpty())
        return;
    const auto& s = st::updateWindow;
    auto* card = new Card;
    const int pad = int(s.notesPadding);
    card->contentLayout()->setContentsMargins(pad, pad, pad, pad);
    m_notes = new ReleaseNotesView;
    m_notes->setNotes(item.notes, item.notesFormat);
    // The text width inside the card: 520 less 16 on each side of the card and 14 of padding on
    // each side leaves 460. It must follow the margins set here and in inset(), or the fixed
    // height is measured for the wrong wrapping.
    const int width = int(s.width - 2 * s.outer - 2 * s.notesPadding);
    m_notes->setFixedHeight(m_notes->fittingHeight(width));
    card->contentLayout()->addWidget(m_notes);
    m_content->layout()->addWidget(inset(card));
}

void UpdateView::addMessage(const QString& text)
{
    const auto& s = st::updateWindow;
    auto* card = new Card;
    const int pad = int(s.notesPadding);
    card->contentLayout()->setContentsMargins(pad, pad, pad, pad);
    auto* line = new QHBoxLayout;
    line->setSpacing(int(s.buttonSpacing));
    auto* symbol = new SymbolView(Symbol::Warning, s.symbolSize);
    symbol->setColor(MonoColors::secondary());
    line->addWidget(symbol, 0, Qt::AlignTop);
    // The updater's reasons are written to follow "check failed: "; standing alone they read as
    // a sentence.
    QString sentence = text;
    // Makes "no connection" read "No connection."; the test protects the access to the first
    // character of an empty text.
    if (!sentence.isEmpty())
        sentence[0] = sentence[0].toUpper();
    if (!sentence.endsWith(u'.'))
        sentence += u'.';
    auto* label = new QLabel(sentence);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(st::font(s.messageFontSize));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, MonoColors::primary());
    label->setPalette(p);
    line->addWidget(label, 1);
    // The window's width is fixed, so the wrapped height is known now; a layout would learn it
    // only after a first pass at the wrong height.
    const int width =
        int(s.width - 2 * s.outer - 2 * s.notesPadding - s.symbolSize - s.buttonSpacing);
    // With the symbol's 14 and the spacing of 8 also taken off, the label has 438 to wrap in.
    label->setMinimumHeight(label->heightForWidth(width));
    card->contentLayout()->addLayout(line);
    m_content->layout()->addWidget(inset(card));
}

// The sweep serves stages that have no measure of progress. A download starts from its current
// fraction, so a rebuild halfway through doesn't drop the line back to zero.
void UpdateView::addProgress(bool indeterminate)
{
    m_progress = new ProgressLine;
    if (indeterminate)
        m_progress->setIndeterminate();
    else
        m_progress->setFraction(downloadFraction());
    m_content->layout()->addWidget(inset(m_progress));
}

// The leading stretch pushes whatever the caller adds to the right edge, in the order added. The
// row takes its place in the column at once, so call this after the parts that belong above it.
QHBoxLayout* UpdateView::addButtonRow()
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    const int outer = int(st::updateWindow.outer);
    row->setContentsMargins(outer, 0, outer, 0);
    row->setSpacing(int(st::updateWindow.buttonSpacing));
    row->addStretch(1);
    m_content->layout()->addWidget(box);
    return row;
}

} // namespace tovali
