#pragma once

#include "app/Services.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>

namespace tovali {

class AccountEntries;
class Appearance;
class Defaults;
class DesktopShortcut;
class DesktopWindows;
class FileManager;
class HotKeys;
class Launcher;
class LoginItem;
class MenuPanel;
class MessageBus;
class Notifications;
class PanelState;
class PanelView;
class ProcessWatcher;
class ProfileStore;
class SessionSync;
class SyncRunner;
class Settings;
class StatusTitle;
class SwitcherController;
class SyncSchedule;
class TrayItem;
class TrayMenu;
class UpdateWindow;
class Updates;
class WindowSystem;

// Owns and wires everything of the running tray application; lives until the process ends.
// It is the one place where the desktop's implementations are made and handed to the models.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Over the application's defaults, which must outlive the delegate, and the session's bus,
    // which this copy has claimed for itself.
    AppDelegate(Defaults& defaults, std::unique_ptr<MessageBus> bus, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Called once the event loop is about to run.
    void start();

    // The tray item's click: closes an open panel, else opens it at the point (the pointer's
    // position when the tray gives none).
    void togglePanel(std::optional<QPoint> at = std::nullopt);
    // Opens the add page with the name filled in.
    void beginAdd(const QString& name);
    // Serves a show request from the command line; names are compared exactly.
    void debugShow(const QString& page);
    // Opens the account with the id (its name also serves) through the launcher; startupId is the
    // desktop's startup id of the start that asked for it. Before start() the request waits for
    // it.
    void openAccount(const QString& accountId, const QString& startupId = {});

private:
    void startTrayMenu();
    void reportFailedOpens();
    void watchForMissingTray();
    // How long after start a tray should have taken the item: TOVALI_TRAY_WAIT_MS when set.
    static int trayWaitMs();
    void showPanel();
    // Closes the panel on Tovali's own account (not counted as closing by itself).
    void hidePanel();
    void writeLayoutDump();
    // Writes or removes the accounts' menu entries to match the accounts and the setting.
    void updateAccountEntries();
    // Names the running accounts' processes to the window system with their windows' class.
    void updateWindowClasses();

    // How long after the panel closed by itself a tray click leaves it closed.
    static constexpr qint64 kReopenGuardMs = 300;
    static constexpr int kTrayWaitMs = 10000;

    Defaults& m_defaults;
    Services m_services;
    std::unique_ptr<ProcessWatcher> m_watcher;
    std::unique_ptr<WindowSystem> m_windows;
    std::unique_ptr<Appearance> m_appearance;
    std::unique_ptr<DesktopWindows> m_desktopWindows;
    std::unique_ptr<MessageBus> m_bus;
    std::unique_ptr<TrayItem> m_tray;
    std::unique_ptr<Notifications> m_notifications;
    std::unique_ptr<FileManager> m_fileManager;
    std::unique_ptr<LoginItem> m_loginItem;
    std::unique_ptr<DesktopShortcut> m_desktopShortcut;
    std::unique_ptr<AccountEntries> m_accountEntries;

    ProfileStore* m_store = nullptr;
    Launcher* m_launcher = nullptr;
    Settings* m_settings = nullptr;
    SessionSync* m_sessionSync = nullptr;
    SyncRunner* m_syncPasses = nullptr;
    SyncSchedule* m_syncSchedule = nullptr;
    StatusTitle* m_title = nullptr;
    TrayMenu* m_trayMenu = nullptr;
    Updates* m_updates = nullptr;
    UpdateWindow* m_updateWindow = nullptr;
    PanelState* m_ui = nullptr;
    PanelView* m_panelView = nullptr;
    MenuPanel* m_menuPanel = nullptr;
    SwitcherController* m_switcher = nullptr;
    HotKeys* m_hotKeys = nullptr; // the global hot keys, on the desktop's backend
    // Where the panel opens: the point the tray was last clicked at, as a 1 × 1 rectangle.
    QRect m_anchor;
    bool m_anchorFromTray = false; // m_anchor is where the tray item was clicked
    // Where the pointer was as the tray item's menu opened: on the item, which the host opened
    // the menu for, so the menu's Show Accounts hangs the panel there.
    std::optional<QPoint> m_menuOpenedAt;
    // When the panel last closed by itself (an outside click, switching away), in the clock's
    // milliseconds; a tray click that took the focus away arrives just after it.
    qint64 m_closedByItselfAt = -1;
    bool m_hidingOnRequest = false;
    bool m_started = false;
    // Open requests that came before start(): account id and startup id.
    QList<std::pair<QString, QString>> m_pendingOpens;
};

} // namespace tovali
