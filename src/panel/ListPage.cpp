#include "panel/ListPage.h"

#include "core/PanelState.h"
#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "design/CircleButton.h"
#include "design/CollapsingStill.h"
#include "design/InkButton.h"
#include "design/MonoColors.h"
#include "design/PageHeader.h"
#include "design/SoftButton.h"
#include "design/Style.h"
#include "design/Surfaces.h"
#include "design/SymbolView.h"
#include "launcher/Launcher.h"
#include "panel/AccountRow.h"
#include "panel/PanelStyle.h"
#include "panel/PanelText.h"
#include "panel/PanelView.h"
#include "panel/RelativeTime.h"
#include "panel/ReopenCard.h"
#include "platform/Clock.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMap>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace tovali {

namespace {

// Section titles are headings to assistive technology.
QAccessibleInterface* headingAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("tovali::SectionHeader") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Heading);
    return nullptr;
}

// The rounded card the empty hint stands on.
class HintCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& s = st::emptyHint;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MonoColors::primary(s.fill));
        p.drawRoundedRect(QRectF(rect()), s.radius, s.radius);
    }
};

// Holds one part of the page with margins around it.
QWidget* padded(QWidget* content, int left, int top, int right, int bottom)
{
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

SectionHeader::SectionHeader(AppKind kind, QWidget* parent) : QWidget(parent), m_kind(kind)
{
    const auto& s = st::sectionHeader;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(s.side, s.above, s.side, s.below);
    auto* name =
        new PanelText(st::font(s.nameSize, QFont::DemiBold), PanelText::Tone::secondary, false);
    name->setText(displayName(kind));
    row->addWidget(name);
    row->addStretch(1);
    m_count = new NumericTextLabel;
    m_count->setFont(st::font(s.countSize));
    m_count->setTone(MonoColors::Tone::Tertiary);
    row->addWidget(m_count);
    setAccessibleName(displayName(kind));
}

QString SectionHeader::countText() const
{
    return m_count->text();
}

void SectionHeader::setCountText(const QString& text, bool animated)
{
    m_count->setText(text, animated);
    setAccessibleDescription(text);
}

SessionBar::SessionBar(QWidget* parent) : QWidget(parent)
{
    const auto& s = st::sessionBar;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new Hairline(0));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(s.side, s.vertical, s.side, s.vertical);
    row->setSpacing(s.spacing);
    column->addLayout(row);

    auto* on = new SymbolView(Symbol::Sync, s.symbolSize);
    auto* off = new SymbolView(Symbol::Paused, s.symbolSize);
    on->setTone(MonoColors::Tone::Secondary);
    off->setTone(MonoColors::Tone::Secondary);
    m_symbolOn = on;
    m_symbolOff = off;
    row->addWidget(on, 0, Qt::AlignVCenter);
    row->addWidget(off, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(s.lineGap);
    m_title = new PanelText(st::font(s.titleSize, QFont::Medium), PanelText::Tone::primary, false);
    m_detail = new NumericTextLabel;
    m_detail->setFont(st::font(s.detailSize));
    m_detail->setTone(MonoColors::Tone::Secondary);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    row->addLayout(texts, 1);

    auto* sync = new SoftButton(QStringLiteral("Sync"), false, s.buttonHeight);
    sync->setToolTip(QStringLiteral("Copy the latest sessions into every closed window now"));
    sync->setAccessibleDescription(sync->toolTip());
    m_sync = sync;
    row->addWidget(sync, 0, Qt::AlignVCenter);
}

void SessionBar::set(bool sharing, const QString& detail, bool animated)
{
    m_symbolOn->setVisible(sharing);
    m_symbolOff->setVisible(!sharing);
    m_title->setText(sharing ? QStringLiteral("Claude coding sessions shared")
                             : QStringLiteral("Session sharing is off"));
    m_detail->setText(detail, animated);
    m_sync->setVisible(sharing);
}

QString SessionBar::title() const
{
    return m_title->text();
}

QString SessionBar::detail() const
{
    return m_detail->text();
}

QAbstractButton* SessionBar::syncButton() const
{
    return m_sync;
}

void SessionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), MonoColors::primary(st::sessionBar.fill));
}

ListPage::ListPage(PanelView& view, QWidget* parent) : QWidget(parent), m_view(view)
{
    static const bool accessibleHeadings = [] {
        QAccessible::installFactory(headingAccessible);
        return true;
    }();
    Q_UNUSED(accessibleHeadings);

    const auto& s = st::listPage;
    const PanelView::Inputs& in = m_view.inputs();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The header and its two buttons.
    auto* group = new GlassGroup(s.headerButtonSpacing);
    auto* add = new GlassIconButton(Symbol::Add, QStringLiteral("Add account"),
                                    [this] { m_view.startAdd(); });
    auto* settings = new GlassIconButton(Symbol::Settings, QStringLiteral("Settings"),
                                         [this] { m_view.goForward(PanelPage::settings()); });
    group->contentLayout()->setSpacing(s.headerButtonSpacing);
    group->contentLayout()->addWidget(add);
    group->contentLayout()->addWidget(settings);
    m_addButton = add;
    m_settingsButton = settings;
    m_header = new PageHeader(QStringLiteral("Accounts"), QString(), {}, group);
    column->addWidget(m_header);
    auto* addKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    addKey->setContext(Qt::WindowShortcut);
    connect(addKey, &QShortcut::activated, add, &QAbstractButton::click);
    auto* settingsKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    settingsKey->setContext(Qt::WindowShortcut);
    connect(settingsKey, &QShortcut::activated, settings, &QAbstractButton::click);

    // After a sign-in that closed other windows.
    // Made inside the page: shown at once when a reopen is pending, it must never be a window.
    m_reopen = new ReopenCard(m_view, this);
    column->addWidget(m_reopen);

    // The sections.
    auto* sections = new QWidget;
    m_sections = new QVBoxLayout(sections);
    m_sections->setContentsMargins(s.sectionsSide, 0, s.sectionsSide, 0);
    m_sections->setSpacing(s.sectionsSpacing);
    column->addWidget(sections);
    for (AppKind kind : allAppKinds()) {
        auto* header = new SectionHeader(kind, sections);
        header->hide();
        m_sectionHeaders.insert(int(kind), header);
    }

    // The hint while only the usual accounts exist.
    const auto& h = st::emptyHint;
    auto* card = new HintCard;
    auto* cardColumn = new QVBoxLayout(card);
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
    connect(hintButton, &QAbstractButton::clicked, this, [this] { m_view.startAdd(); });
    cardColumn->addWidget(hintButton, 0, Qt::AlignLeft);
    m_hintBox = padded(card, s.hintSide, s.hintAbove, s.hintSide, 0);
    column->addWidget(m_hintBox);

    // The launcher's last error.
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

    // The session bar, a little apart from the rest.
    m_bar = new SessionBar;
    column->addWidget(padded(m_bar, 0, s.barAbove, 0, 0));
    connect(m_bar->syncButton(), &QAbstractButton::clicked, this, [this] {
        m_view.spinSync();
        m_view.syncNow();
    });
    connect(&m_view, &PanelView::syncSpinChanged, m_bar,
            [this] { m_bar->syncSymbol()->turn(m_view.animated()); });

    m_clock = new QTimer(this);
    m_clock->setInterval(kClockMs);
    connect(m_clock, &QTimer::timeout, this, &ListPage::refreshTimes);

    syncRows();
    updateHeader();
    updateHint();
    updateError();
    updateBar();

    connect(in.store, &ProfileStore::profilesChanged, this, [this] {
        syncRows();
        updateHeader();
        updateHint();
    });
    const auto launcherChanged = [this] {
        updateFacts();
        updateHeader();
    };
    connect(in.launcher, &Launcher::runningChanged, this, launcherChanged);
    connect(in.launcher, &Launcher::frontKeyChanged, this, launcherChanged);
    connect(in.launcher, &Launcher::busyChanged, this, &ListPage::updateHeader);
    connect(in.launcher, &Launcher::lastErrorChanged, this, &ListPage::updateError);
    connect(in.ui, &PanelState::editingIdChanged, this, &ListPage::updateFacts);
    connect(in.ui, &PanelState::reopenAfterSignInChanged, this, &ListPage::updateHint);
    connect(&m_view, &PanelView::hoveredChanged, this, [this](const std::optional<QUuid>& before) {
        // Only the row the pointer left and the one it entered change.
        if (before)
            if (AccountRow* r = m_rows.value(*before))
                updateRow(r);
        if (const auto now = m_view.hovered())
            if (AccountRow* r = m_rows.value(*now))
                updateRow(r);
    });
    connect(&m_view, &PanelView::focusFieldChanged, this, [this] {
        const auto editing = m_view.inputs().ui->editingId();
        if (m_view.focusField() == Field::rename && editing)
            if (AccountRow* r = m_rows.value(*editing))
                r->focusNameField();
    });
    connect(&m_view, &PanelView::editNameChanged, this, [this] {
        if (const auto editing = m_view.inputs().ui->editingId())
            if (AccountRow* r = m_rows.value(*editing))
                r->showEditName();
    });
    connect(in.settings, &Settings::shareSessionsChanged, this, &ListPage::updateBar);
    connect(in.sessions, &SessionSync::sessionCountChanged, this, &ListPage::updateBar);
    connect(in.sessions, &SessionSync::lastSyncChanged, this, &ListPage::updateBar);
}

QList<AccountRow*> ListPage::rows() const
{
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
        if (!h->isHidden())
            out.append(h);
    }
    return out;
}

void ListPage::syncRows()
{
    const QList<Profile> ordered = m_view.inputs().store->ordered();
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
            if (m_view.animated() && row->isVisible()) {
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
        AccountRow*& row = m_rows[ordered[i].id];
        if (!row) {
            row = new AccountRow(m_view, ordered[i], i, sections);
            updateRow(row, false);
        } else {
            row->setProfile(ordered[i], i);
        }
    }
    if (order != m_order) {
        // The layout is laid out again only when the order or the set of rows changed.
        m_order = order;
        while (m_sections->count() > 0)
            delete m_sections->takeAt(0);
        const QList<AppKind> apps = m_view.inputs().store->apps();
        for (AppKind kind : allAppKinds()) {
            SectionHeader* header = m_sectionHeaders.value(int(kind));
            const bool shown = apps.size() >= 2 && apps.contains(kind);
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
        for (auto it = stills.cbegin(); it != stills.cend(); ++it) {
            if (!it.value())
                continue;
            m_sections->insertWidget(std::min(it.key(), int(m_sections->count())), it.value());
            it.value()->show();
        }
        updateTabOrder();
    }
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
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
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
    const PanelView::Inputs& in = m_view.inputs();
    const Profile& p = row->profile();
    AccountRow::Facts facts;
    facts.running = in.launcher->isRunning(p);
    facts.front = in.launcher->isFront(p);
    facts.editing = in.ui->editingId() == p.id;
    facts.hovered = m_view.hovered() == p.id;
    row->setFacts(facts, animated);
}

void ListPage::updateFacts()
{
    for (AccountRow* row : std::as_const(m_rows))
        updateRow(row);
    updateSections();
}

int ListPage::openCount() const
{
    int open = 0;
    for (const Profile& p : m_view.inputs().store->profiles())
        open += m_view.inputs().launcher->isRunning(p) ? 1 : 0;
    return open;
}

QString ListPage::subtitle() const
{
    const PanelView::Inputs& in = m_view.inputs();
    if (m_view.installedApps().isEmpty())
        return QStringLiteral("Claude and ChatGPT aren't installed");
    if (in.launcher->busy())
        return QStringLiteral("Closing windows\u2026");
    return QString::number(openCount()) + QStringLiteral(" of ") +
           QString::number(in.store->profiles().size()) +
           QStringLiteral(" open \u00B7 Ctrl+Alt+Space to switch");
}

void ListPage::updateHeader()
{
    m_header->setSubtitle(subtitle());
}

void ListPage::updateSections()
{
    const PanelView::Inputs& in = m_view.inputs();
    for (AppKind kind : allAppKinds()) {
        SectionHeader* header = m_sectionHeaders.value(int(kind));
        if (header->isHidden())
            continue;
        if (!isInstalled(*in.apps, kind)) {
            header->setCountText(QStringLiteral("Not installed"));
            continue;
        }
        int total = 0, open = 0;
        for (const Profile& p : in.store->profiles()) {
            if (p.app != kind)
                continue;
            ++total;
            open += in.launcher->isRunning(p) ? 1 : 0;
        }
        header->setCountText(QString::number(open) + QStringLiteral(" of ") +
                             QString::number(total) + QStringLiteral(" open"));
    }
}

void ListPage::updateHint()
{
    const PanelView::Inputs& in = m_view.inputs();
    bool ownFolder = false;
    for (const Profile& p : in.store->profiles())
        ownFolder = ownFolder || p.folderName.has_value();
    m_hintBox->setVisible(!ownFolder && in.ui->reopenAfterSignIn().isEmpty());
}

QString ListPage::errorText() const
{
    return m_errorBox->isHidden() ? QString() : m_error->text();
}

void ListPage::updateError()
{
    const auto error = m_view.inputs().launcher->lastError();
    m_error->setText(error.value_or(QString()));
    m_errorBox->setVisible(error.has_value());
}

QString ListPage::lastSyncText() const
{
    const PanelView::Inputs& in = m_view.inputs();
    const auto last = in.sessions->lastSync();
    if (!last)
        return QStringLiteral("not checked yet");
    const QDateTime now = in.clock->wallTime();
    if (last->secsTo(now) < 60)
        return QStringLiteral("up to date");
    return QStringLiteral("checked ") + RelativeTime::inWords(*last, now);
}

void ListPage::updateBar()
{
    const PanelView::Inputs& in = m_view.inputs();
    const bool sharing = in.settings->shareSessions();
    m_bar->set(sharing, sharing ? QString::number(in.sessions->sessionCount()) +
                                      QStringLiteral(" sessions \u00B7 ") + lastSyncText()
                                : QStringLiteral("Turn it on in Settings"));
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
    refreshTimes();
    m_clock->start();
}

void ListPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_clock->stop();
}

} // namespace tovali
