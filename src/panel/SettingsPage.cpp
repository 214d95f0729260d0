/*
 * Builds the settings form as four cards: preferences, updates, shortcuts and windows. The
 * preference rows are made once and then follow their models, while the other three cards are
 * emptied and refilled by their build methods when something they show changes. User clicks go to
 * the models or the panel controller, and the models' change signals bring the new state back to
 * the toggles. Because rebuilding deletes rows, the members that point at rebuilt rows are valid
 * only until the next rebuild of their card.
 */
#include "panel/SettingsPage.h"

#include "core/PanelController.h"
#include "core/ProfileStore.h"
#include "core/Settings.h"
#include "design/Badges.h"
#include "design/Inputs.h"
#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/Surfaces.h"
#include "design/SymbolView.h"
#include "launcher/Launcher.h"
#include "panel/ActionRow.h"
#include "panel/PanelStyle.h"
#include "panel/PanelText.h"
#include "panel/RelativeTime.h"
#include "platform/Clock.h"
#include "platform/DesktopShortcut.h"
#include "updates/BundleInfo.h"
#include "updates/UpdaterController.h"
#include "updates/Updates.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tovali {

namespace {

// A title and, at the end, the keys that do it.
QWidget* shortcutRow(const QString& title, const QString& key)
{
    // The accessible name joins both parts, for example "Quick switcher, Ctrl+Alt+Space", so the
    // row reads as one phrase.
    const auto& s = st::settingsPage;
    auto* row = new QWidget;
    row->setFixedHeight(s.rowHeight);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(s.rowSide, 0, s.rowSide, 0);
    auto* text =
        new PanelText(st::font(s.titleSize, QFont::Medium), PanelText::Tone::primary, false);
    text->setText(title);
    l->addWidget(text, 1);
    l->addWidget(new KeyCap(key));
    row->setAccessibleName(title + QStringLiteral(", ") + key);
    return row;
}

// Empties a layout and deletes its widgets immediately, so a caller must also reset each member
// that points at one of them. Only widgets placed directly in the layout are deleted: for a nested
// layout widget() is null, and that layout's widgets would stay behind. The cards therefore get
// each row as a single widget.
void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// A build without a compiled-in version shows "dev", so the footer then starts with "Tovali dev".
QString versionText()
{
    const QString version = BundleInfo::compiled().displayVersion;
    return version.isEmpty() ? QStringLiteral("dev") : version;
}

} // namespace

// The back action captures this and reads m_panel when it runs, not when it is created. That
// matters because the FormPage base is constructed before m_panel is bound, so the action must not
// run during base construction.
SettingsPage::SettingsPage(PanelController& panel, const Models& models, QWidget* parent)
    : FormPage(
          QStringLiteral("Settings"), {st::settingsPage.side, 0, st::settingsPage.below, 0},
          [this] { m_panel.goBackToList(); }, parent),
      m_panel(panel), m_models(models)
{
    const auto& s = st::settingsPage;
    // m_models is a copy of the struct, but its reference members still refer to the caller's
    // objects, so changes made here reach the shared settings.
    Settings* settings = &m_models.settings;
    Updates* updates = m_models.updates;
    QVBoxLayout* body = this->body();
    auto* cards = new QVBoxLayout;
    cards->setSpacing(s.spacing);
    body->addLayout(cards);

    // Preferences.
    auto* prefs = new Card;
    m_share = new ToggleRow(QStringLiteral("Share coding sessions"),
                            QStringLiteral("Sessions appear in every window signed in to the same "
                                           "account."));
    m_trayName = new ToggleRow(QStringLiteral("Account name in system tray"), {});
    m_login = new ToggleRow(QStringLiteral("Open at login"), {});
    m_appsMenu = new ToggleRow(QStringLiteral("Show accounts in the apps menu"),
                               QStringLiteral("Each account gets an entry and an icon of its own, "
                                              "found by the desktop's search."));
    prefs->contentLayout()->addWidget(m_share);
    prefs->contentLayout()->addWidget(new Hairline(s.textInset));
    prefs->contentLayout()->addWidget(m_trayName);
    prefs->contentLayout()->addWidget(new Hairline(s.textInset));
    prefs->contentLayout()->addWidget(m_login);
    prefs->contentLayout()->addWidget(new Hairline(s.textInset));
    prefs->contentLayout()->addWidget(m_appsMenu);
    cards->addWidget(prefs);
    m_appsMenu->toggle()->setOn(settings->showAccountsInMenu(), false);
    // Toggles write on clicked, not on toggled: Qt emits toggled for programmatic changes as well,
    // which would send a value that came from the settings back to them. The change signal below
    // keeps the toggle right when the setting is altered elsewhere.
    connect(m_appsMenu->toggle(), &QAbstractButton::clicked, settings,
            &Settings::setShowAccountsInMenu);
    connect(settings, &Settings::showAccountsInMenuChanged, this,
            [this](bool on) { m_appsMenu->toggle()->setOn(on); });
    m_share->toggle()->setOn(settings->shareSessions(), false);
    m_trayName->toggle()->setOn(settings->showNameInTray(), false);
    m_login->toggle()->setOn(m_panel.openAtLogin(), false);
    connect(m_share->toggle(), &QAbstractButton::clicked, settings, &Settings::setShareSessions);
    connect(m_trayName->toggle(), &QAbstractButton::clicked, settings,
            &Settings::setShowNameInTray);
    connect(m_login->toggle(), &QAbstractButton::clicked, &m_panel,
            &PanelController::setOpenAtLogin);
    connect(settings, &Settings::shareSessionsChanged, this,
            [this](bool on) { m_share->toggle()->setOn(on); });
    connect(settings, &Settings::showNameInTrayChanged, this,
            [this](bool on) { m_trayName->toggle()->setOn(on); });
    // The handler asks the controller for the current state instead of assuming that the requested
    // one took effect.
    connect(&m_panel, &PanelController::openAtLoginChanged, this,
            [this] { m_login->toggle()->setOn(m_panel.openAtLogin()); });

    // Updates.
    m_updatesCard = new Card;
    cards->addWidget(m_updatesCard);
    // The first build has to come after the card exists and does not depend on updates being
    // present; a null pointer gives the fixed row.
    buildUpdates();
    if (updates) {
        connect(updates, &Updates::lastCheckedChanged, this, &SettingsPage::buildUpdates);
        // These connections belong to the page and not to the rows, so they survive each rebuild
        // of the card. The rows are looked up at the time of the signal and may be null, since the
        // fixed row has neither a toggle nor an action.
        connect(updates, &Updates::canCheckChanged, this, [this](bool can) {
            if (m_checkNow)
                m_checkNow->setEnabled(can);
        });
        connect(updates, &Updates::automaticallyChecksChanged, this, [this](bool on) {
            if (m_automatic)
                m_automatic->toggle()->setOn(on);
        });
    }

    // The global shortcuts, as a reminder.
    m_keysCard = new Card;
    cards->addWidget(m_keysCard);
    buildShortcuts();
    // The shortcut object can appear or be replaced after construction, so its signal is connected
    // here. The unique connection keeps a repeated announcement of the same object from causing
    // double rebuilds; it needs a member function as the slot, because Qt cannot compare lambdas.
    // The card is rebuilt even when the object is now null, which removes its row.
    connect(&m_panel, &PanelController::desktopShortcutChanged, this, [this] {
        if (DesktopShortcut* shortcut = m_panel.desktopShortcut())
            connect(shortcut, &DesktopShortcut::offeredChanged, this, &SettingsPage::buildShortcuts,
                    Qt::UniqueConnection);
        buildShortcuts();
    });

    // Windows and quitting.
    m_windowsCard = new Card;
    cards->addWidget(m_windowsCard);
    buildWindows();
    connect(&m_models.store, &ProfileStore::profilesChanged, this, &SettingsPage::buildWindows);
    // The loop is bounded by the restart kinds and not by the rows, because the last row is Quit.
    // With two kinds there are three rows: 0 and 1 are disabled while the launcher is busy, and 2
    // stays usable.
    connect(&m_models.launcher, &Launcher::busyChanged, this, [this] {
        const bool busy = m_models.launcher.busy();
        for (int i = 0; i < m_restartKinds.size(); ++i)
            m_windowRows[i]->setEnabled(!busy);
    });

    body->addSpacing(s.footerGap);
    m_footer = new PanelText(st::font(s.footerSize), PanelText::Tone::tertiary, false);
    m_footer->setText(QStringLiteral("Tovali ") + versionText() +
                      QStringLiteral(" \u00B7 Not affiliated with Anthropic or OpenAI"));
    m_footer->setAlignment(Qt::AlignHCenter);
    body->addWidget(m_footer);
}

// Refills the updates card from the current state, either with the toggle and check row or with
// one fixed row. It runs from the constructor, when the last check changes and each time the page
// shows, so it must work repeatedly.
void SettingsPage::buildUpdates()
{
    const auto& s = st::settingsPage;
    Updates* updates = m_models.updates;
    QLayout* l = m_updatesCard->contentLayout();
    clear(l);
    // Both pointers are cleared right after the rows are deleted. On the fixed-row path they stay
    // null, which is how the signal handlers and the accessors know there is nothing to update.
    m_automatic = nullptr;
    m_checkNow = nullptr;
    if (updates && updates->isConfigured()) {
        QString detail;
        // Before any check there is no time to report, and the detail stays empty. Otherwise the
        // words are computed against the clock now and do not advance until the next rebuild.
        if (const auto last = updates->lastChecked()) {
            detail = QStringLiteral("Last checked ") +
                     RelativeTime::inWords(*last, m_models.clock.wallTime());
        }
        m_automatic = new ToggleRow(QStringLiteral("Check for updates automatically"), detail);
        m_automatic->toggle()->setOn(updates->automaticallyChecks(), false);
        connect(m_automatic->toggle(), &QAbstractButton::clicked, updates,
                &Updates::setAutomaticallyChecks);
        l->addWidget(m_automatic);
        l->addWidget(new Hairline(s.textInset));
        m_checkNow = new ActionRow(Symbol::Download, QStringLiteral("Check for updates now\u2026"));
        m_checkNow->setEnabled(updates->canCheck());
        connect(m_checkNow, &QAbstractButton::clicked, this, [this] {
            Updates* updates = m_models.updates;
            // The panel is hidden before the check starts. The activate callback is optional and,
            // when set, runs ahead of the check; without a controller nothing further happens.
            m_panel.hidePanel();
            if (updates->activate)
                updates->activate();
            if (UpdaterController* controller = updates->controller())
                controller->checkForUpdates();
        });
        l->addWidget(m_checkNow);
        return;
    }
    // Updating is not set up in this build: a fixed row that says so, with no action.
    auto* row = new QWidget;
    row->setFixedHeight(s.fixedRowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(s.rowSide, 0, s.rowSide, 0);
    line->setSpacing(s.symbolGap);
    auto* symbol = new SymbolView(Symbol::Download, s.symbolSize);
    symbol->setTone(MonoColors::Tone::Secondary);
    // The symbol is centred in a fixed-width frame, so the text starts at the same place whatever
    // the symbol's own width.
    auto* frame = new QWidget;
    frame->setFixedWidth(s.symbolFrame);
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(symbol, 0, Qt::AlignCenter);
    line->addWidget(frame);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(s.fixedTextSpacing);
    auto* title =
        new PanelText(st::font(s.titleSize, QFont::Medium), PanelText::Tone::primary, false);
    title->setText(QStringLiteral("Updates"));
    auto* detail = new PanelText(st::font(s.detailSize), PanelText::Tone::secondary, false);
    detail->setText(QStringLiteral("Turn on once the website is live."));
    // The two lines stand together, centred in the row's height.
    texts->addStretch(1);
    texts->addWidget(title);
    texts->addWidget(detail);
    texts->addStretch(1);
    line->addLayout(texts, 1);
    l->addWidget(row);
}

// Builds one restart row for each app that the store lists and that is installed, then the Quit
// row. It runs again when the profiles change, so a newly installed app is picked up at that point
// and not before.
void SettingsPage::buildWindows()
{
    const auto& s = st::settingsPage;
    QList<AppKind> kinds;
    for (AppKind kind : m_models.store.apps()) {
        if (isInstalled(m_models.apps, kind))
            kinds.append(kind);
    }
    // Keeps the existing rows when the kinds and their order are unchanged, as after a mere
    // rename. The second test is for the first build: with no installed apps both lists are empty
    // and equal, yet the Quit row still has to be made.
    if (kinds == m_restartKinds && !m_windowRows.isEmpty())
        return;
    m_restartKinds = kinds;
    QLayout* l = m_windowsCard->contentLayout();
    clear(l);
    m_windowRows.clear();
    for (AppKind kind : kinds) {
        auto* row =
            new ActionRow(Symbol::Restart, QStringLiteral("Restart all ") + displayName(kind) +
                                               QStringLiteral(" windows\u2026"));
        // The busy signal reports only changes, so a row built in the middle of a launch must take
        // its initial state from the launcher.
        row->setEnabled(!m_models.launcher.busy());
        connect(row, &QAbstractButton::clicked, this, [this, kind] { m_panel.restartAll(kind); });
        l->addWidget(row);
        l->addWidget(new Hairline(s.actionInset));
        // Appended in the same order as m_restartKinds, because the busy handler uses one index
        // for both lists.
        m_windowRows.append(row);
    }
    auto* quit = new ActionRow(Symbol::Quit, QStringLiteral("Quit Tovali"));
    connect(quit, &QAbstractButton::clicked, this, [this] { m_panel.quitApp(); });
    l->addWidget(quit);
    m_windowRows.append(quit);
}

// Refills the shortcuts card. The two fixed reminders are always there; a last row follows only
// while the desktop shortcut is offered, as plain text once it is set up and as a clickable row
// before that.
void SettingsPage::buildShortcuts()
{
    const auto& s = st::settingsPage;
    QLayout* l = m_keysCard->contentLayout();
    clear(l);
    // Reset before the early returns: with nothing offered the row is null and the text empty, and
    // once set up the text is filled while the row stays null.
    m_desktopShortcutRow = nullptr;
    m_desktopShortcutText.clear();
    l->addWidget(shortcutRow(QStringLiteral("Quick switcher"), QStringLiteral("Ctrl+Alt+Space")));
    l->addWidget(new Hairline(s.textInset));
    l->addWidget(
        shortcutRow(QStringLiteral("Jump to an account"), QStringLiteral("Ctrl+Alt+1 \u2013 9")));
    DesktopShortcut* shortcut = m_panel.desktopShortcut();
    if (!shortcut || !shortcut->isOffered())
        return;
    l->addWidget(new Hairline(s.textInset));
    if (shortcut->isSetUp()) {
        m_desktopShortcutText = QStringLiteral("Ctrl+Alt+Space is set up in GNOME");
        auto* done = new QWidget;
        done->setFixedHeight(s.rowHeight);
        auto* row = new QHBoxLayout(done);
        row->setContentsMargins(s.rowSide, 0, s.rowSide, 0);
        auto* text =
            new PanelText(st::font(s.titleSize, QFont::Medium), PanelText::Tone::secondary, false);
        text->setText(m_desktopShortcutText);
        row->addWidget(text, 1);
        l->addWidget(done);
        return;
    }
    m_desktopShortcutText = QStringLiteral("Set up Ctrl+Alt+Space in GNOME");
    m_desktopShortcutRow = new ActionRow(Symbol::Return, m_desktopShortcutText);
    connect(m_desktopShortcutRow, &QAbstractButton::clicked, this,
            &SettingsPage::setUpDesktopShortcut);
    l->addWidget(m_desktopShortcutRow);
}

void SettingsPage::setUpDesktopShortcut()
{
    if (m_panel.setUpDesktopShortcut())
        buildShortcuts();
}

MonoToggle* SettingsPage::shareToggle() const
{
    return m_share->toggle();
}

MonoToggle* SettingsPage::trayNameToggle() const
{
    return m_trayName->toggle();
}

MonoToggle* SettingsPage::appsMenuToggle() const
{
    return m_appsMenu->toggle();
}

MonoToggle* SettingsPage::loginToggle() const
{
    return m_login->toggle();
}

// Null while the card shows its fixed row. A rebuild replaces the toggle, so callers should fetch
// it again instead of keeping it.
MonoToggle* SettingsPage::automaticUpdatesToggle() const
{
    return m_automatic ? m_automatic->toggle() : nullptr;
}

QString SettingsPage::lastCheckedText() const
{
    // The label is tested as well as the row, so a toggle row without a detail label gives an
    // empty string.
    return m_automatic && m_automatic->detailLabel() ? m_automatic->detailLabel()->text()
                                                     : QString();
}

QString SettingsPage::footer() const
{
    return m_footer->text();
}

void SettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The relative time of the last check is read afresh each time the page shows.
    buildUpdates();
}

} // namespace tovali
