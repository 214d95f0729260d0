#pragma once

#include "platform/AccountEntries.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCoreApplication;
class QImage;
class QObject;

// The Linux implementations of the platform interfaces. Only the application's composition root
// (src/app) makes them; everything else receives them through its constructor.
namespace tovali {

class Appearance;
class AppLocator;
class Clock;
class DesktopShortcut;
class DesktopWindows;
class FileManager;
class HotKeyBackend;
class LoginItem;
class MessageBus;
class Notifications;
class ProcessTable;
class ProcessWatcher;
class TrayItem;
class WindowSystem;

// The system's process table (/proc).
std::unique_ptr<ProcessTable> createProcessTable();
// Whether an app instance may hold the data folder now (its process singleton names a live
// process). Quick and safe from any thread; errs on the side of in use.
bool dataFolderMayBeInUse(const QString& folder);
// A pidfd per watched instance, plus a light rescan of the process table every two seconds.
std::unique_ptr<ProcessWatcher> createProcessWatcher(ProcessTable& table);
// The X11 window system, or nullptr when there is no X server to talk to (a Wayland session
// without Xwayland, or no display at all).
std::unique_ptr<WindowSystem> createWindowSystem();
// Apps found through their desktop entries.
std::unique_ptr<AppLocator> createAppLocator();
// Real time: a monotonic clock and timers of the event loop.
std::unique_ptr<Clock> createClock();
// Show requests as a D-Bus signal on the session bus.
std::unique_ptr<MessageBus> createMessageBus();
// The desktop's colour-scheme preference through the portal, else the palette's lightness.
std::unique_ptr<Appearance> createAppearance(QObject* parent = nullptr);
// EWMH means for Tovali's own windows (X11); harmless elsewhere.
std::unique_ptr<DesktopWindows> createDesktopWindows();
// Notification bubbles through org.freedesktop.Notifications on the session bus; without a bus
// every post reports failure.
std::unique_ptr<Notifications> createNotifications();

// The switcher's key as a GNOME custom shortcut (through gsettings), offered in a GNOME session
// whose desktop portal has no GlobalShortcuts.
std::unique_ptr<DesktopShortcut> createDesktopShortcut();
// The file manager on the session bus, else the desktop's default handler for folders.
std::unique_ptr<FileManager> createFileManager();
// The tray item: a StatusNotifierItem on the session bus, else an XEmbed tray icon.
std::unique_ptr<TrayItem> createTrayItem(const QString& iconName, const QList<QImage>& icons,
                                         const QString& iconThemePath);
// Menu entries and icons of the accounts in the data folder ($XDG_DATA_HOME), starting this copy
// of the program; painter draws an account's icon at a size.
std::unique_ptr<AccountEntries>
createAccountEntries(std::function<QImage(const AccountEntries::Account&, int size)> painter);
// Open at login through the autostart folder of the config folder, for this copy of the program.
std::unique_ptr<LoginItem> createLoginItem(const QString& configHome);

// Key grabs on the X11 root window; nullptr without an X server.
std::unique_ptr<HotKeyBackend> createX11HotKeyBackend();
// The xdg-desktop-portal GlobalShortcuts interface on the session bus, for Wayland sessions.
// Combinations are accepted while the portal is missing and bound once it appears; until then a
// log line tells how to bind "tovali --show switcher" by hand. nullptr without a session bus.
std::unique_ptr<HotKeyBackend> createPortalHotKeyBackend();
// The desktop's own: the portal in a Wayland session, X11 grabs elsewhere; nullptr when neither
// can serve.
std::unique_ptr<HotKeyBackend> createHotKeyBackend();

// A Wayland session: WAYLAND_DISPLAY is set, or the login manager says so.
bool isWaylandSession();
// In a Wayland session with Xwayland, runs Tovali on Qt's xcb platform, since a Wayland client
// cannot place its windows at the tray or on a chosen screen. Call before the application object
// is made; leaves a platform the user chose (QT_QPA_PLATFORM or -platform) alone.
void preferXwayland(const QStringList& arguments);

// Sends the "Tovali: " lines to the system log (ident "tovali") as well as standard error.
void installSystemLog();
// Ends the application's event loop cleanly (exit status 0) when the process receives SIGTERM or
// SIGINT, instead of dying mid-write.
void quitOnTerminationSignals(QCoreApplication* app);

// After an update: starts the newly installed program, detached, as the successor of this run,
// which then ends. The successor waits for this process to be gone before it takes the session
// (waitForPredecessor), so the session's bus name, the hot keys and the tray item are free for
// it. False when the program could not be started.
bool startSuccessor(const QString& program);
// In a successor: waits until the run that started it has ended, for at most a few seconds;
// returns at once in a copy started any other way.
void waitForPredecessor();

// The words of a /proc/PID/cmdline: NUL-separated, program first, invalid UTF-8 replaced by
// U+FFFD, never rejected.
QStringList splitCmdline(const QByteArray& bytes);

} // namespace tovali
