#pragma once

#include "core/Profile.h"
#include "launcher/LaunchRules.h"
#include "platform/AppLocator.h"
#include "platform/ProcessTable.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tovali {

class AppLocator;
class Clock;
class ProcessTable;
class ProcessWatcher;
class WindowSystem;

// The one object that knows which account instances run, which one the user last brought to the
// front, and whether a launch is on its way; and that opens, shows and quits them. Main thread
// only; every change is published after it is made.
class Launcher : public QObject {
    Q_OBJECT
public:
    // What the launcher runs on. The process table, the app locator and the clock are required;
    // without a window system nothing is activated, without a watcher nothing is noticed between
    // refreshes.
    struct Platform {
        ProcessTable* processes = nullptr;
        const AppLocator* apps = nullptr;
        Clock* clock = nullptr;
        ProcessWatcher* watcher = nullptr;
        WindowSystem* windows = nullptr;
    };

    // On the given platform, which must outlive the launcher.
    explicit Launcher(Platform platform, QObject* parent = nullptr);
    ~Launcher() override;

    // Instance key -> process id of every running instance of the two apps.
    const QMap<QString, qint64>& running() const { return m_running; }
    // The key of the instance last brought to the front; kept when it quits.
    std::optional<QString> frontKey() const { return m_frontKey; }
    // The message of the last failed open, or of another failure shown in the same place.
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString>& error);
    // True while a quit-all-and-reopen sequence runs.
    bool busy() const { return m_busy; }
    // Whether a launch of the key was asked for and not yet seen running.
    bool isLaunching(const QString& key) const { return m_launching.contains(key); }

    // Called before an account's app is started, after its folder exists; the app starts when
    // the hook calls proceed, on this thread, later or at once. Meanwhile the account counts as
    // launching, so opening it again starts nothing.
    std::function<void(const Profile&, std::function<void()> proceed)> beforeLaunch;
    // Called after an instance of an app has ended, once the running table is current.
    std::function<void(AppKind)> onInstanceQuit;

    void refresh();
    bool isRunning(const Profile& profile) const;
    bool isFront(const Profile& profile) const;

    // Shows the account's instance, or starts one. Returns at once. userTime is the desktop's
    // timestamp of the key press or click that asked for it (0: none did), so the new instance's
    // window may take the focus on desktops that prevent focus stealing. startupId is the
    // desktop's startup id of the start that asked for it (tovali --open from a menu entry): a new
    // instance is handed that id instead of one of Tovali's, and any other outcome ends it.
    void open(const Profile& profile, quint32 userTime = 0, const QString& startupId = {});
    // Opens the accounts in order, 1.2 seconds apart.
    void openAll(const QList<Profile>& profiles);
    // Asks the account's instance to quit.
    void quit(const Profile& profile);
    // Quits every instance of the kind (of both apps when absent), waits until they are gone
    // (30 seconds at most), calls between, then opens the profiles 1.2 seconds apart. Ignored
    // while another such sequence runs.
    void quitAll(std::optional<AppKind> kind, const QList<Profile>& profiles,
                 std::function<void()> between = {});

    static constexpr qint64 kLaunchHoldMs = 20000;
    static constexpr qint64 kOpenSpacingMs = 1200;
    static constexpr qint64 kQuitPollMs = 300;
    static constexpr qint64 kQuitLimitMs = 30000;

signals:
    void runningChanged();
    void frontKeyChanged();
    void lastErrorChanged();
    // An open of the account failed; message is the text lastError now holds.
    void openFailed(const tovali::Profile& profile, const QString& message);
    void busyChanged();

private:
    void connectPlatform();
    void noteFront(qint64 pid);
    void show(qint64 pid, const std::optional<Profile>& profile);
    void setFrontKey(const QString& key);
    void setBusy(bool busy);
    void startInstance(const Profile& profile, const AppEntry& app,
                       LaunchRules::LaunchRequest request, quint32 userTime,
                       const QString& startupId);
    void launchFinished(const QString& key, const Profile& profile, qint64 pid,
                        const QString& error);
    void openInTurn(QList<Profile> profiles, qsizetype index, std::function<void()> done);
    void waitForQuit(QList<qint64> pids, qint64 deadline, QList<Profile> profiles,
                     std::function<void()> between);
    QList<AppSpec> appSpecs() const;
    std::optional<AppKind> kindOfApp(const QString& appId) const;

    Platform m_platform;
    QMap<QString, qint64> m_running;
    QHash<QString, AppKind> m_runningKind;
    QList<AppSpec> m_specs; // as the last refresh saw the apps
    std::optional<QString> m_frontKey;
    std::optional<QString> m_lastError;
    bool m_busy = false;
    QHash<QString, qint64> m_launching; // key -> when the launch was asked for (clock ms)
    QSet<QString> m_waiting;            // keys whose launch waits for beforeLaunch
};

} // namespace tovali
