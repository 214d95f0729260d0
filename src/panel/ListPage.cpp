/*
 * Builds the page's widgets once, then keeps them current from signals. followModels routes each
 * change to the update methods, which read texts and visibility from the list model, and window
 * state and the last error from the launcher, and push them into the widgets. syncRows is the one
 * that also creates and deletes rows: it brings m_rows and m_order in line with the store, and the
 * Tab chain and the focus steps rely on those two. User input goes the other way, to
 * PanelController.
 */
#include "panel/ListPage.h"

#include "core/AccountListModel.h"
#include "core/PanelController.h"
#include "core/PanelState.h"
#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "design/CircleButton.h"
#include "design/CollapsingStill.h"
#include "design/InkButton.h"
#include "design/MonoColors.h"
#include "design/Motion.h"
#include "design/PageHeader.h"
#include "design/Style.h"
#include "design/Surfaces.h"
#include "design/SymbolView.h"
#include "launcher/Launcher.h"
#include "panel/AccountRow.h"
#include "panel/PanelStyle.h"
#include "panel/PanelText.h"
#include "panel/ReopenCard.h"
#include "panel/SectionHeader.h"
#include "panel/SessionBar.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tovali {

namespace {

// Holds one part of the page with margins around it.
QWidget* padded(QWidget* content, int left, int top, int right, int bottom)
{
    // The box becomes the parent of the content through its layout. The margins belong to the box,
    // so a caller that hides the box takes the spacing off the page as well.
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(left, top, right, bottom);
    l->setSpacing(0);
    l->addWidget(content);
    return box;
}

// How long the sync time may stay on screen before it is read again.
constexpr int kClockMs = 15000;

} // namespace

ListPage::ListPage(PanelController& panel, const AccountListModel& model, const Models& models,
                   QWidget* parent)
    : QWidget(parent), m_panel(panel), m_model(model), m_models(models)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The order of these calls is the order down the page. They must all run before the first
    // syncRows, which uses the section layout, the buttons and the bar.
    buildHeader(column);
    buildReopenCard(column);
    buildSections(column);
    buildHint(column);
    buildErrorLine(column);
    buildSessionBar(column);

    // Left stopped here: showEvent starts it and hideEvent stops it, so a hidden page does no
    // timed work.
    m_clock = new QTimer(this);
    m_clock->setInterval(kClockMs);
    connect(m_clock, &QTimer::timeout, this, &ListPage::refreshTimes);

    // Signals report only later changes, so the starting state is read by hand before they are
    // connected.
    syncRows();
    updateHeader();
    updateHint();
    updateError();
    updateBar();
    followModels();
}

void ListPage::buildHeader(QVBoxLayout* column)
{
    const auto& s = st::listPage;
    auto* group = new GlassGroup(s.headerButtonSpacing);
    auto* add = new GlassIconButton(Symbol::Add, QStringLiteral("Add account"),
                                    [this] { m_panel.startAdd(); });
    auto* settings = new GlassIconButton(Symbol::Settings, QStringLiteral("Settings"),
                                         [this] { m_panel.goForward(PanelPage::settings()); });
    group->contentLayout()->setSpacing(s.headerButtonSpacing);
    group->contentLayout()->addWidget(add);
    group->contentLayout()->addWidget(settings);
    m_addButton = add;
    m_settingsButton = settings;
    m_header = new PageHeader(QStringLiteral("Accounts"), QString(), {}, group);
    column->addWidget(m_header);
    auto* addKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    addKey->setContext(Qt::WindowShortcut);
    // The shortcut clicks the button instead of calling the panel itself, so key and pointer share
    // one path and a disabled button ignores both.
    connect(addKey, &QShortcut::activated, add, &QAbstractButton::click);
    auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    settingsKey->setContext(Qt::WindowShortcut);
    connect(settingsKey, &QShortcut::activated, settings, &QAbstractButton::click);
}

void ListPage::buildReopenCard(QVBoxLayout* column)
{
    // After a sign-in that closed other windows.
    // Made inside the page: shown at once when a reopen is pending, it must never be a window.
    m_reopen = new ReopenCard(m_panel, m_models.ui, m_models.launcher, this);
    column->addWidget(m_reopen);
}

void ListPage::buildSections(QVBoxLayout* column)
{
    const auto& s = st::listPage;
    auto* sections = new QWidget;
    m_sections = new QVBoxLayout(sections);
    m_sections->setContentsMargins(s.sectionsSide, 0, s.sectionsSide, 0);
    m_sections->setSpacing(s.sectionsSpacing);
    column->addWidget(sections);
    // A header exists for each app from the start, hidden and not yet in the layout, so a lookup
    // by any kind from allAppKinds() finds one. syncRows decides which are shown and places them.
    for (AppKind kind : allAppKinds()) {
        auto* header = new SectionHeader(kind, sections);
        header->hide();
        m_sectionHeaders.insert(int(kind), header);
    }
}

void ListPage::buildHint(QVBoxLayout* column)
{
    const auto& s = st::listPage;
    const auto& h = st::emptyHint;
    auto* card = new Card(h.card);
    QBoxLayout* cardColumn = card->contentLayout();
    cardColumn->setContentsMargins(h.padding, h.padding, h.padding, h.padding);
    cardColumn->setSpacing(h.spacing);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(h.textSpacing);
    auto* hintTitle =
        new PanelText(st::font(h.titleSize, QFont::DemiBold), PanelText::Tone::primary, false);
    hintTitle->setText(QStringLiteral("Add your other accounts"));
    auto* hintBody = new PanelText(st::font(h.bodySize), PanelText::Tone::secondary, true);
    hintBody->setText(QStringLiteral("Each one gets its own Claude or ChatGPT window and stays "
                                     "signed in, so switching never needs a new code."));
    texts->addWidget(hintTitle);
    texts->addWidget(hintBody);
    cardColumn->addLayout(texts);
    auto* hintButton = new InkButton(QStringLiteral("Add account"), false);
    m_hintButton = hintButton;
    connect(hintButton, &QAbstractButton::clicked, this, [this] { m_panel.startAdd(); });
    cardColumn->addWidget(hintButton, 0, Qt::AlignLeft);
    m_hintBox = padded(card, s.hintSide, s.hintAbove, s.hintSide, 0);
    column->addWidget(m_hintBox);
}

void ListPage::buildErrorLine(QVBoxLayout* column)
{
    const auto& s = st::listPage;
    const auto& e = st::errorLine;
    auto* errorRow = new QWidget;
    auto* errorLayout = new QHBoxLayout(errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(e.spacing);
    auto* errorSymbol = new SymbolView(Symbol::Warning, e.symbolSize);
    errorSymbol->setTone(MonoColors::Tone::Primary);
    m_error = new PanelText(st::font(e.textSize, QFont::Medium), PanelText::Tone::primary, true);
    // The symbol stands centred on the first line of the message, however many lines follow.
    auto* symbolColumn = new QVBoxLayout;
    const int lineHeight = QFontMetrics(m_error->font()).height();
    symbolColumn->setContentsMargins(0, std::max(0, (lineHeight - errorSymbol->height()) / 2), 0,
                                     0);
    symbolColumn->addWidget(errorSymbol);
    symbolColumn->addStretch(1);
    errorLayout->addLayout(symbolColumn);
    errorLayout->addWidget(m_error, 1);
    m_errorBox = padded(errorRow, s.errorSide, s.errorAbove, s.errorSide, 0);
    column->addWidget(m_errorBox);
}

void ListPage::buildSessionBar(QVBoxLayout* column)
{
    // A little apart from the rest.
    m_bar = new SessionBar;
    column->addWidget(padded(m_bar, 0, st::listPage.barAbove, 0, 0));
    connect(m_bar->syncButton(), &QAbstractButton::clicked, this,
            [this] { m_panel.syncFromList(); });
    // m_animated is read when the signal arrives, so a setAnimated call made after construction
    // still counts.
    connect(&m_panel, &PanelController::syncSpinChanged, m_bar,
            [this] { m_bar->syncSymbol()->turn(m_animated); });
}

void ListPage::followModels()
{
    connect(&m_models.store, &ProfileStore::profilesChanged, this, [this] {
        syncRows();
        updateHeader();
        updateHint();
    });
    const auto launcherChanged = [this] {
        updateFacts();
        updateHeader();
    };
    connect(&m_models.launcher, &Launcher::runningChanged, this, launcherChanged);
    connect(&m_models.launcher, &Launcher::frontKeyChanged, this, launcherChanged);
    // Being busy is not among a row's facts, so only the header is read again.
    connect(&m_models.launcher, &Launcher::busyChanged, this, &ListPage::updateHeader);
    connect(&m_models.launcher, &Launcher::lastErrorChanged, this, &ListPage::updateError);
    // Every row is read again, which covers both the row that stops being edited and the one that
    // starts.
    connect(&m_models.ui, &PanelState::editingIdChanged, this, &ListPage::updateFacts);
    connect(&m_models.ui, &PanelState::reopenAfterSignInChanged, this, &ListPage::updateHint);
    // Either id may have no row, for instance when its account has just been removed; value() then
    // gives null and that half is skipped.
    connect(&m_panel, &PanelController::hoveredChanged, this,
            [this](const std::optional<QUuid>& before) {
                // Only the row the pointer left and the one it entered change.
                if (before)
                    if (AccountRow* r = m_rows.value(*before))
                        updateRow(r);
                if (const auto now = m_panel.hovered())
                    if (AccountRow* r = m_rows.value(*now))
                        updateRow(r);
            });
    connect(&m_panel, &PanelController::focusFieldChanged, this, [this] {
        // The request names a field but no account, so the row is found through editingId.
        // Requests for other fields, or while nothing is being edited, do nothing here.
        const auto editing = m_models.ui.editingId();
        if (m_panel.focusField() == Field::rename && editing)
            if (AccountRow* r = m_rows.value(*editing))
                r->focusNameField();
    });
    connect(&m_panel, &PanelController::editNameChanged, this, [this] {
        if (const auto editing = m_models.ui.editingId())
            if (AccountRow* r = m_rows.value(*editing))
                r->showEditName();
    });
    connect(&m_models.settings, &Settings::shareSessionsChanged, this, &ListPage::updateBar);
    connect(&m_models.sessions, &SessionSync::sessionCountChanged, this, &ListPage::updateBar);
    connect(&m_models.sessions, &SessionSync::lastSyncChanged, this, &ListPage::updateBar);
}

QList<AccountRow*> ListPage::rows() const
{
    // Goes by m_order because the hash keeps no useful order. Once syncRows has finished, each id
    // in m_order has its row in m_rows.
    QList<AccountRow*> out;
    for (const QUuid& id : m_order)
        out.append(m_rows.value(id));
    return out;
}

QList<SectionHeader*> ListPage::sectionHeaders() const
{
    QList<SectionHeader*> out;
    for (AppKind kind : allAppKinds()) {
        SectionHeader* h = m_sectionHeaders.value(int(kind));
        // isHidden() tells whether the header itself was hidden; isVisible() would be false for
        // every header while the page is off screen.
        if (!h->isHidden())
            out.append(h);
    }
    return out;
}

// The steps depend on their order: note where the stills stand, drop the rows whose account is
// gone, create or refresh the others, then refill the layout if the ids or their order changed.
// The places are indexes into the old layout, so they must be taken before it is emptied.
void ListPage::syncRows()
{
    const QList<Profile> ordered = m_models.store.ordered();
    QList<QUuid> order;
    QSet<QUuid> present;
    for (const Profile& p : ordered) {
        order.append(p.id);
        present.insert(p.id);
    }
    QWidget* sections = m_sections->parentWidget();
    // The stills standing in the list, by their place in it: the rows of accounts that have just
    // left, each fading while the list closes up over it, keep their places through the rebuild
    // below.
    QMap<int, QPointer<CollapsingStill>> stills;
    for (int i = 0; i < m_sections->count(); ++i) {
        if (auto* still = qobject_cast<CollapsingStill*>(m_sections->itemAt(i)->widget()))
            stills.insert(i, still);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!present.contains(it.key())) {
            AccountRow* row = it.value();
            // The still is made from the row, and the row's place is read from the layout, so both
            // come before the delete. With animation off, or a row that is not on screen, the row
            // goes without a still.
            if (m_animated && row->isVisible()) {
                stills.insert(m_sections->indexOf(row),
                              new CollapsingStill(row, Motion::page, sections));
            }
            delete row;
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int i = 0; i < ordered.size(); ++i) {
        // For an unknown id, operator[] adds a null entry, and the reference lets the new row be
        // stored straight into it.
        AccountRow*& row = m_rows[ordered[i].id];
        if (!row) {
            row = new AccountRow(m_panel, ordered[i], i, sections);
            connect(row, &AccountRow::focusStep, this,
                    [this, row](int step) { focusStep(row, step); });
            // Set without animation, so a new row starts out in its present state instead of
            // moving into it.
            updateRow(row, false);
        } else {
            // Kept rows get their profile and index even when the order is unchanged, so an edited
            // profile reaches its row without a new layout.
            row->setProfile(ordered[i], i);
        }
    }
    if (order != m_order) {
        // The layout is laid out again only when the order or the set of rows changed.
        m_order = order;
        // Deleting what takeAt() returns frees the layout item only. The widgets stay children of
        // the sections widget and are added again below.
        while (m_sections->count() > 0)
            delete m_sections->takeAt(0);
        for (AppKind kind : allAppKinds()) {
            SectionHeader* header = m_sectionHeaders.value(int(kind));
            const bool shown = m_model.sectionShown(kind);
            header->setVisible(shown);
            if (shown)
                m_sections->addWidget(header);
            for (const Profile& p : ordered) {
                if (p.app == kind) {
                    AccountRow* row = m_rows.value(p.id);
                    m_sections->addWidget(row);
                    row->show();
                }
            }
        }
        // The map runs in ascending order of place, so earlier stills are back in before later
        // places are used. With a header at 0 and rows A, B and C at 1 to 3, removing B leaves
        // header, A, C; its still goes in at 2 and C moves to 3. A still deleted in the meantime
        // reads as null and is skipped, and min() keeps a place within a list that has become
        // shorter.
        for (auto it = stills.cbegin(); it != stills.cend(); ++it) {
            if (!it.value())
                continue;
            m_sections->insertWidget(std::min(it.key(), int(m_sections->count())), it.value());
            it.value()->show();
        }
        // Must follow the assignment to m_order, which rows() reads to build the chain.
        updateTabOrder();
    }
    // Comes last because it skips hidden headers, and the block above changes which ones are
    // hidden.
    updateSections();
}

void ListPage::updateTabOrder()
{
    // Rows are made after the bar, and again whenever accounts come and go; Qt's chain follows
    // the order widgets were made in, so the list's own order is set here.
    QList<QWidget*> chain{m_addButton, m_settingsButton};
    for (AccountRow* row : rows())
        chain.append(row);
    chain.append(m_hintButton);
    chain.append(m_bar->syncButton());
    // Each call puts one widget right after the one before it, so the pairs are linked from front
    // to back. Two rows make a chain of six widgets and five calls.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void ListPage::focusStep(AccountRow* row, int step)
{
    const QList<AccountRow*> list = rows();
    const qsizetype here = list.indexOf(row);
    const qsizetype there = here + step;
    // A row that is not in the list has index -1, and a step of 1 would then land on 0, so the
    // start is checked as well as the target. There is no wrapping: in a list of three, a step of
    // 1 from index 2 gives 3 and the focus stays.
    if (here >= 0 && there >= 0 && there < list.size())
        list[there]->setFocus(step < 0 ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

bool ListPage::focusFirstRow()
{
    const QList<AccountRow*> list = rows();
    if (list.isEmpty())
        return false;
    list.first()->setFocus(Qt::TabFocusReason);
    return true;
}

void ListPage::updateRow(AccountRow* row, bool animated)
{
    const Profile& p = row->profile();
    AccountRow::Facts facts;
    facts.running = m_models.launcher.isRunning(p);
    facts.front = m_models.launcher.isFront(p);
    // Both comparisons are against an optional: when nothing is edited or hovered it is empty,
    // which never equals an id.
    facts.editing = m_models.ui.editingId() == p.id;
    facts.hovered = m_panel.hovered() == p.id;
    row->setFacts(facts, animated);
}

void ListPage::updateFacts()
{
    // as_const keeps the loop from detaching the hash, which would copy it if it were shared.
    for (AccountRow* row : std::as_const(m_rows))
        updateRow(row);
    updateSections();
}

int ListPage::openCount() const
{
    return m_model.openCount();
}

QString ListPage::subtitle() const
{
    return m_model.subtitle();
}

void ListPage::updateHeader()
{
    m_header->setSubtitle(subtitle());
}

void ListPage::updateSections()
{
    for (AppKind kind : allAppKinds()) {
        SectionHeader* header = m_sectionHeaders.value(int(kind));
        if (!header->isHidden())
            header->setCountText(m_model.sectionCount(kind));
    }
}

void ListPage::updateHint()
{
    m_hintBox->setVisible(m_model.hintVisible());
}

QString ListPage::errorText() const
{
    // The box's own hidden flag decides, so the message can be read while the page is off screen.
    return m_errorBox->isHidden() ? QString() : m_error->text();
}

void ListPage::updateError()
{
    // Whether an error is present decides if the line shows, not its text: a present but empty
    // message still shows the box. With no error the old text is cleared too.
    const auto error = m_models.launcher.lastError();
    m_error->setText(error.value_or(QString()));
    m_errorBox->setVisible(error.has_value());
}

QString ListPage::lastSyncText() const
{
    return m_model.lastSyncText();
}

void ListPage::updateBar()
{
    m_bar->set(m_model.sharing(), m_model.barDetail());
}

void ListPage::refreshTimes()
{
    updateBar();
}

void ListPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // An app may have been installed or removed while the panel was closed: its section says so.
    updateHeader();
    updateSections();
    // The timer stood still while the page was hidden, so the time is brought up to date now and
    // not only after the first 15 seconds.
    refreshTimes();
    m_clock->start();
}

void ListPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_clock->stop();
}

} // namespace tovali
