#include "app/AppDelegate.h"

#include "app/HttpModule.h"
#include "app/StatusTitle.h"
#include "app/SyncSchedule.h"
#include "app/TrayMenu.h"
#include "core/AppKind.h"
#include "core/PanelState.h"
#include "core/Paths.h"
#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "core/StoreFiles.h"
#include "design/AccountIcon.h"
#include "design/FocusRing.h"
#include "design/KeyPanel.h"
#include "design/MenuPanel.h"
#include "design/MonoColors.h"
#include "design/Theme.h"
#include "launcher/Launcher.h"
#include "panel/PanelView.h"
#include "platform/AccountEntries.h"
#include "platform/AppLocator.h"
#include "platform/Appearance.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/DesktopShortcut.h"
#include "platform/DesktopWindows.h"
#include "platform/FileManager.h"
#include "platform/HotKeyBackend.h"
#include "platform/LogCategories.h"
#include "platform/LoginItem.h"
#include "platform/MessageBus.h"
#include "platform/Notifications.h"
#include "platform/ProcessWatcher.h"
#include "platform/SystemLog.h"
#include "platform/TrayItem.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/HotKeys.h"
#include "switcher/ui/SwitcherController.h"
#include "updates/ProbeFile.h"
#include "updates/UpdaterController.h"
#include "updates/Updates.h"
#include "updates/ui/UpdateWindow.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QTimer>

namespace tovali {

namespace {

// Hands over to the newly installed program: it starts on its own and waits for this run to end
// before it takes the session.
void relaunch(const QString& program)
{
    if (!startSuccessor(program)) {
        SystemLog::write(QStringLiteral("the updated program %1 could not be started; start "
                                        "Tovali again by hand")
                             .arg(SystemLog::value(program)));
    }
    QCoreApplication::quit();
}

} // namespace

AppDelegate::AppDelegate(Defaults& defaults, std::unique_ptr<MessageBus> bus, QObject* parent)
    : QObject(parent), m_defaults(defaults), m_bus(std::move(bus))
{
    m_watcher = createProcessWatcher(*m_services.processes);
    m_windows = createWindowSystem();
    m_appearance = createAppearance();
    m_desktopWindows = createDesktopWindows();
    Theme::setDesktop(m_appearance.get(), m_desktopWindows.get(), &m_defaults);

    // The models, in the order the rest of the program relies on.
    m_store = new ProfileStore(*m_services.apps, this);
    Launcher::Platform platform = m_services.launcherPlatform();
    platform.watcher = m_watcher.get();
    platform.windows = m_windows.get();
    m_launcher = new Launcher(platform, this);
    m_settings = new Settings(m_defaults, this);
    // The state file is read by the first pass, on the passes' own thread.
    m_sessionSync = new SessionSync(Paths::syncStateFile(), *m_services.clock, this);
    m_syncPasses = new SyncRunner(
        *m_sessionSync, [this] { return SyncSchedule::scope(*m_store, *m_launcher); },
        [](const SessionSync::Folder& folder) { return dataFolderMayBeInUse(folder.url); }, this);
    m_syncSchedule = new SyncSchedule(*m_settings, *m_store, *m_launcher, *m_syncPasses,
                                      *m_services.clock, this);
    m_notifications = createNotifications();
    m_updates = new Updates(
        BundleInfo::compiled(),
        {&m_defaults, m_services.clock.get(), m_notifications.get(), {}, relaunch, loadHttpModule},
        this);
    if (m_updates->controller())
        m_updateWindow = new UpdateWindow(m_updates->controller()->updater(), this);
    // Activating Tovali brings its own windows forward with the keyboard, where the desktop
    // prevents focus stealing too. It is asked for just before a window of Tovali's shows (the
    // update window), so it runs once the call asking for it has returned and that window is up.
    m_updates->activate = [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QList<KeyPanel*> shown = KeyPanel::visiblePanels();
                for (KeyPanel* panel : shown)
                    panel->raise();
                if (shown.isEmpty())
                    return;
                if (m_desktopWindows)
                    m_desktopWindows->activateOwnWindow(shown.last()->windowHandle(), 0);
                else
                    shown.last()->activateWindow();
            },
            Qt::QueuedConnection);
    };
    // Open requests are heard from the moment this copy holds the session, so that one sent by a
    // second `tovali --open` while this one is still starting waits for start() instead of being
    // lost.
    if (m_bus)
        m_bus->listenForOpen([this](const QString& accountId, const QString& startupId) {
            QMetaObject::invokeMethod(
                this, [this, accountId, startupId] { openAccount(accountId, startupId); },
                Qt::QueuedConnection);
        });
    m_ui = new PanelState(this);
    // Escape and hiding do nothing special until start() sets their rules.
    m_menuPanel = new MenuPanel(this);
}

AppDelegate::~AppDelegate()
{
    // Before the sync it runs passes on: a pass in flight ends first.
    delete std::exchange(m_syncPasses, nullptr);
    Theme::setDesktop(nullptr, nullptr, nullptr);
}

namespace {

const QString kTrayIconName = QStringLiteral("live.tovali-symbolic");
const QString kTrayIconFile = QStringLiteral("/hicolor/symbolic/apps/live.tovali-symbolic.svg");

// Where tray hosts find the named icon when this copy is not installed (a build folder, an
// AppImage): a private copy in the runtime folder. Empty when the icon theme has it already, or
// when no copy can be made, in which case hosts fall back to the pixmaps.
QString trayIconThemePath()
{
    if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                QStringLiteral("icons") + kTrayIconFile)
             .isEmpty())
        return QString();
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    const QString own = runtime + QStringLiteral("/live.tovali");
    const QString icons = own + QStringLiteral("/icons");
    QFile source(QStringLiteral(":/icons/live.tovali-symbolic.svg"));
    if (!QDir().mkpath(QFileInfo(icons + kTrayIconFile).absolutePath()) ||
        !QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) ||
        !source.open(QIODevice::ReadOnly))
        return QString();
    if (const auto error = StoreFiles::writeAtomically(icons + kTrayIconFile, source.readAll())) {
        qCInfo(lcApp) << "the tray icon could not be put where trays find it:" << *error;
        return QString();
    }
    return icons;
}

} // namespace

void AppDelegate::start()
{
    m_tray = createTrayItem(kTrayIconName, StatusTitle::plainIcons(Theme::appearance().isDark()),
                            trayIconThemePath());
    connect(&Theme::appearance(), &Appearance::changed, this, [this] {
        m_tray->setIconPixmaps(StatusTitle::plainIcons(Theme::appearance().isDark()));
    });
    connect(m_tray.get(), &TrayItem::activated, this,
            [this](std::optional<QPoint> at) { togglePanel(at); });
    m_menuPanel->attach([this] { return m_anchor; });
    startTrayMenu();
    reportFailedOpens();
    watchForMissingTray();

    m_fileManager = createFileManager();
    m_loginItem = createLoginItem(Paths::configHome());
    auto* view = new PanelView({.store = *m_store,
                                .launcher = *m_launcher,
                                .settings = *m_settings,
                                .sessions = *m_sessionSync,
                                .ui = *m_ui,
                                .apps = *m_services.apps,
                                .clock = *m_services.clock,
                                .updates = m_updates,
                                .loginItem = m_loginItem.get(),
                                .files = m_fileManager.get()});
    m_panelView = view;
    m_desktopShortcut = createDesktopShortcut();
    view->setDesktopShortcut(m_desktopShortcut.get());
    view->controller().syncNow = [this] { m_syncSchedule->syncSessions(); };
    view->controller().hidePanel = [this] { hidePanel(); };
    m_menuPanel->window().setRoot(view);

    m_menuPanel->onEscape = [this] { return m_ui->escape(); };
    m_menuPanel->onHide = [this] {
        m_ui->panelHidden();
        if (!m_hidingOnRequest)
            m_closedByItselfAt = m_services.clock->nowMs();
    };

    m_switcher = new SwitcherController(
        *m_store, *m_launcher, [this](const QString& name) { beginAdd(name); }, this);

    m_hotKeys = new HotKeys(createHotKeyBackend(), this);
    if (m_hotKeys->hasBackend()) {
        for (int n = 1; n <= 9; ++n) {
            m_hotKeys->registerHotKey(quint32(n), HotKeys::placeKeys(n),
                                      QStringLiteral("Open Tovali account %1").arg(n), [this, n] {
                                          // The list as it is at the moment of the press.
                                          const QList<Profile> ordered = m_store->ordered();
                                          if (ordered.size() >= n)
                                              m_launcher->open(ordered[n - 1],
                                                               m_hotKeys->pressTime());
                                      });
        }
        m_hotKeys->registerHotKey(HotKeys::kSwitcherId, HotKeys::kSwitcherKeys,
                                  QStringLiteral("Open the Tovali switcher"), [this] {
                                      hidePanel();
                                      m_switcher->toggle(m_hotKeys->pressTime());
                                  });
    } else {
        SystemLog::write(QStringLiteral(
            "global hot keys are not available in this session; bind a desktop shortcut to the "
            "command “tovali --show switcher” to open the switcher"));
    }

    m_title = new StatusTitle(*m_tray, *m_store, *m_launcher, *m_settings, this);
    // The item changed width; the panel placed at it fits again where it stands.
    connect(m_title, &StatusTitle::labelChanged, this, [this] {
        if (m_menuPanel->isShown())
            m_menuPanel->window().fit(m_menuPanel->window().contentSize(), false);
    });
    m_title->start();

    // The launcher's hooks, the sharing subscription, the start-up pass and the 90-second timer.
    m_syncSchedule->start();

    // Every account as an app of the desktop: its entry in the apps menu and its icon.
    m_accountEntries = createAccountEntries([](const AccountEntries::Account& account, int size) {
        return AccountIcon::draw(AccountIcon::appIcon(account.appIcon, size), account.initials,
                                 size);
    });
    updateAccountEntries();
    connect(m_store, &ProfileStore::profilesChanged, this, &AppDelegate::updateAccountEntries);
    connect(m_settings, &Settings::showAccountsInMenuChanged, this,
            &AppDelegate::updateAccountEntries);
    // The accounts' windows under the accounts' own classes, so the desktop groups them with the
    // accounts' entries rather than with the app's.
    updateWindowClasses();
    connect(m_launcher, &Launcher::runningChanged, this, &AppDelegate::updateWindowClasses);
    connect(m_store, &ProfileStore::profilesChanged, this, &AppDelegate::updateWindowClasses);

    if (!m_bus || !m_bus->listenForShow([this](const QString& page) {
            // Served on a later turn, after whatever is running now has returned.
            QMetaObject::invokeMethod(
                this, [this, page] { debugShow(page); }, Qt::QueuedConnection);
        }))
        qCInfo(lcApp) << "no session bus: show requests from the command line are not received";
    m_started = true;
    for (const auto& [accountId, startupId] : std::exchange(m_pendingOpens, {}))
        openAccount(accountId, startupId);
}

void AppDelegate::updateAccountEntries()
{
    QList<AccountEntries::Account> accounts;
    if (m_settings->showAccountsInMenu()) {
        for (const Profile& profile : m_store->profiles()) {
            // An app's default account is the app's own entry already.
            if (!profile.folderName)
                continue;
            const auto app = appEntry(*m_services.apps, profile.app);
            accounts.append({profile.id, profile.name, displayName(profile.app),
                             app ? app->icon : QString(), Profile::initials(profile.name)});
        }
    }
    m_accountEntries->reconcile(accounts);
}

void AppDelegate::updateWindowClasses()
{
    if (!m_windows)
        return;
    QHash<qint64, QString> classes;
    const QMap<QString, qint64>& running = m_launcher->running();
    for (const Profile& profile : m_store->profiles()) {
        // The default accounts' windows are the app's own and keep its class.
        if (!profile.folderName)
            continue;
        if (const auto it = running.constFind(profile.instanceKey()); it != running.cend())
            classes.insert(*it, AccountEntries::desktopName(profile.id));
    }
    m_windows->setWindowClasses(classes);
}

void AppDelegate::openAccount(const QString& accountId, const QString& startupId)
{
    if (!m_started) {
        m_pendingOpens.append({accountId, startupId});
        return;
    }
    if (const auto profile = m_store->find(accountId)) {
        m_launcher->open(*profile, 0, startupId);
        return;
    }
    // Removed between the asking and now: the desktop's busy pointer still has to end.
    qCInfo(lcApp) << "an open request names no account:" << accountId;
    if (!startupId.isEmpty() && m_windows)
        m_windows->cancelStartup(startupId);
}

void AppDelegate::startTrayMenu()
{
    m_trayMenu = new TrayMenu(*m_store, *m_launcher, this);
    connect(m_trayMenu, &TrayMenu::changed, this, [this] { m_tray->setMenu(m_trayMenu->items()); });
    m_tray->setMenu(m_trayMenu->items());
    connect(m_tray.get(), &TrayItem::menuTriggered, m_trayMenu, &TrayMenu::trigger);
    // The menu tells which account is in front: made current as it opens.
    connect(m_tray.get(), &TrayItem::menuAboutToShow, m_launcher, &Launcher::refresh);
    connect(m_tray.get(), &TrayItem::menuAboutToShow, this,
            [this] { m_menuOpenedAt = QCursor::pos(); });
    connect(m_trayMenu, &TrayMenu::showAccountsRequested, this, [this] {
        if (m_menuOpenedAt && !m_menuPanel->isShown()) {
            m_anchor = QRect(*m_menuOpenedAt, QSize(1, 1));
            m_anchorFromTray = true;
        }
        debugShow("list");
    });
    connect(m_trayMenu, &TrayMenu::switcherRequested, this, [this] { debugShow("switcher"); });
    connect(m_trayMenu, &TrayMenu::settingsRequested, this, [this] { debugShow("settings"); });
    connect(m_trayMenu, &TrayMenu::openRequested, this,
            [this](const Profile& account) { m_launcher->open(account); });
    connect(m_trayMenu, &TrayMenu::quitRequested, this, [] { QCoreApplication::quit(); });
}

void AppDelegate::reportFailedOpens()
{
    // The panel shows a failed open in its error line; anywhere else (a hot key, the switcher,
    // the tray's menu) nothing would, so the desktop's notification tells it.
    connect(m_launcher, &Launcher::openFailed, this,
            [this](const Profile& account, const QString& message) {
                if (m_menuPanel->isShown() || !m_notifications)
                    return;
                m_notifications->postReplacing(QStringLiteral("open-failed"),
                                               QStringLiteral("Couldn't open ") + account.name,
                                               message);
            });
}

int AppDelegate::trayWaitMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TOVALI_TRAY_WAIT_MS", &ok);
    return ok && ms >= 0 ? ms : kTrayWaitMs;
}

void AppDelegate::watchForMissingTray()
{
    // A desktop without any tray (GNOME without the AppIndicator extension, a bare window
    // manager) would leave Tovali invisible; the tray had the time to take the item by now.
    QTimer::singleShot(trayWaitMs(), this, [this] {
        if (m_tray->isShownInTray())
            return;
        const QString advice =
            QStringLiteral("press Ctrl+Alt+Space or run tovali again to open the panel");
        SystemLog::write(QStringLiteral("no system tray is running; ") + advice);
        const QString key = QStringLiteral("toldAboutMissingTray");
        if (m_defaults.object(key).toBool() || !m_notifications)
            return;
        m_defaults.set(key, true);
        QString body =
            QStringLiteral("Press Ctrl+Alt+Space or run tovali again to open the panel.");
        if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(u"GNOME", Qt::CaseInsensitive))
            body +=
                QStringLiteral(" Install the AppIndicator extension to see Tovali in the top bar.");
        m_notifications->postReplacing(QStringLiteral("no-tray"),
                                       QStringLiteral("No system tray is running"), body);
    });
}

void AppDelegate::togglePanel(std::optional<QPoint> at)
{
    if (m_menuPanel->isShown()) {
        hidePanel();
        return;
    }
    // On many desktops the click on the tray first takes the focus from the panel, which closes
    // it; the click itself then arrives a moment later and must not open it again.
    if (m_closedByItselfAt >= 0 && m_services.clock->nowMs() - m_closedByItselfAt < kReopenGuardMs)
        return;
    m_anchor = QRect(at ? MenuPanel::fromDesktopPixels(*at) : QCursor::pos(), QSize(1, 1));
    m_anchorFromTray = true;
    m_switcher->hide();
    m_launcher->refresh();
    // Opened by a click: no focus ring until a key is pressed.
    FocusRing::instance().setKeyboardInUse(false);
    showPanel();
}

void AppDelegate::showPanel()
{
    m_closedByItselfAt = -1;
    // Once the tray item was clicked, the panel hangs under it whatever asks for it; before,
    // it opens where the pointer is now.
    if (!m_anchorFromTray)
        m_anchor = QRect(QCursor::pos(), QSize(1, 1));
    m_menuPanel->show();
}

void AppDelegate::hidePanel()
{
    if (!m_menuPanel->isShown())
        return;
    QScopedValueRollback<bool> onRequest(m_hidingOnRequest, true);
    m_menuPanel->hide();
}

void AppDelegate::beginAdd(const QString& name)
{
    m_ui->beginAdd(name);
    if (!m_menuPanel->isShown())
        showPanel();
}

void AppDelegate::debugShow(const QString& page)
{
    if (page == u"switcher") {
        hidePanel();
        m_switcher->show();
    } else if (page == u"hide") {
        m_switcher->hide();
        hidePanel();
    } else if (page == u"updateprobe") {
        probeUpdatesInto(*m_updates, Paths::storeDir() + QStringLiteral("/debug-updates.txt"));
    } else if (page == u"dump") {
        writeLayoutDump();
    } else {
        // "add", "settings", and "list" for every other name.
        m_switcher->hide();
        m_ui->showRequest(page);
        if (!m_menuPanel->isShown())
            showPanel();
        // Asked for from the keyboard (a command, a menu entry): the list starts at its first
        // account, with the ring showing where the keyboard is.
        if (m_panelView->focusFirstAccount())
            FocusRing::instance().setKeyboardInUse(true);
    }
}

void AppDelegate::writeLayoutDump()
{
    const QString text =
        QStringLiteral("panel:    %1\nswitcher: %2\nglass theme: %3\n")
            .arg(m_menuPanel->window().layoutReport(), m_switcher->window().layoutReport(),
                 Theme::drawsGlass() ? QStringLiteral("true") : QStringLiteral("false"));
    const QString file = Paths::storeDir() + QStringLiteral("/debug-layout.txt");
    if (const auto error = StoreFiles::writeAtomically(file, text.toUtf8()))
        qCInfo(lcApp) << "layout dump not written:" << *error;
}

} // namespace tovali
