#pragma once

#include "app/Services.h"

#include <QObject>

#include <memory>
#include <optional>

namespace tovali {

class Appearance;
class Defaults;
class DesktopWindows;
class Launcher;
class MessageBus;
class Notifications;
class ProcessWatcher;
class ProfileStore;
class SessionSync;
class Settings;
class SyncSchedule;
class TrayItem;
class UpdateWindow;
class Updates;
class WindowSystem;

// Owns and wires everything of the running tray application; lives until the process ends.
// It is the one place where the desktop's implementations are made and handed to the models.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Over the application's defaults, which must outlive the delegate.
    explicit AppDelegate(Defaults& defaults, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Called once the event loop is about to run.
    void start();

private:
    void handleShow(const QString& page);
    // Puts the front account's name beside the tray icon, or none; touches the item only when
    // the name changed.
    void updateStatusTitle();

    Defaults& m_defaults;
    Services m_services;
    std::unique_ptr<ProcessWatcher> m_watcher;
    std::unique_ptr<WindowSystem> m_windows;
    std::unique_ptr<Appearance> m_appearance;
    std::unique_ptr<DesktopWindows> m_desktopWindows;
    std::unique_ptr<MessageBus> m_bus;
    std::unique_ptr<TrayItem> m_tray;
    std::unique_ptr<Notifications> m_notifications;

    ProfileStore* m_store = nullptr;
    Launcher* m_launcher = nullptr;
    Settings* m_settings = nullptr;
    SessionSync* m_sessionSync = nullptr;
    SyncSchedule* m_syncSchedule = nullptr;
    // The name shown beside the tray icon before shortening; absent while none is shown.
    std::optional<QString> m_shownTitle;
    Updates* m_updates = nullptr;
    UpdateWindow* m_updateWindow = nullptr;
};

} // namespace tovali
