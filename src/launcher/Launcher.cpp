#include "launcher/Launcher.h"

#include "core/DirFiles.h"
#include "core/Paths.h"
#include "launcher/LaunchRules.h"
#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/ProcessWatcher.h"
#include "platform/WindowSystem.h"

#include <QDir>
#include <QPointer>

namespace tovali {

namespace {

// The user's action time that a startup id carries at its end ("…_TIME<timestamp>"), 0 when none.
quint32 timeOfStartupId(const QString& id)
{
    const qsizetype at = id.lastIndexOf(QLatin1String("_TIME"));
    if (at < 0)
        return 0;
    bool ok = false;
    const quint32 time = id.mid(at + 5).toUInt(&ok);
    return ok ? time : 0;
}

} // namespace

Launcher::Launcher(Platform platform, QObject* parent) : QObject(parent), m_platform(platform)
{
    connectPlatform();
}

Launcher::~Launcher() = default;

void Launcher::connectPlatform()
{
    // Notifications hand their work to a later turn of the event loop, after they returned.
    if (ProcessWatcher* watcher = m_platform.watcher) {
        connect(
            watcher, &ProcessWatcher::launched, this, [this](const QString&) { refresh(); },
            Qt::QueuedConnection);
        connect(
            watcher, &ProcessWatcher::terminated, this,
            [this](const QString& appId) {
                const auto kind = kindOfApp(appId);
                if (!kind)
                    return;
                refresh();
                if (onInstanceQuit)
                    onInstanceQuit(*kind);
            },
            Qt::QueuedConnection);
        watcher->setApps([this] { return appSpecs(); });
    }
    if (WindowSystem* windows = m_platform.windows)
        connect(
            windows, &WindowSystem::activated, this, [this](qint64 pid) { noteFront(pid); },
            Qt::QueuedConnection);

    refresh();
    if (m_platform.windows) {
        // Only an instance of a known app in front counts; anything else leaves frontKey alone.
        if (const auto pid = m_platform.windows->frontmostPid()) {
            for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
                if (it.value() == *pid) {
                    noteFront(*pid);
                    break;
                }
            }
        }
    }
}

QList<AppSpec> Launcher::appSpecs() const
{
    QList<AppSpec> specs;
    for (AppKind kind : allAppKinds())
        specs.append(LaunchRules::appSpec(kind, *m_platform.apps));
    return specs;
}

std::optional<AppKind> Launcher::kindOfApp(const QString& appId) const
{
    for (AppKind kind : allAppKinds()) {
        if (desktopId(kind) == appId)
            return kind;
    }
    return std::nullopt;
}

void Launcher::setLastError(const std::optional<QString>& error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    emit lastErrorChanged();
}

void Launcher::setFrontKey(const QString& key)
{
    if (m_frontKey == key)
        return;
    m_frontKey = key;
    emit frontKeyChanged();
}

void Launcher::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void Launcher::refresh()
{
    const QList<AppKind> kinds = allAppKinds();
    const QList<AppSpec> specs = appSpecs();
    m_specs = specs;
    const QList<QList<RunningProcess>> found = m_platform.processes->instances(specs);

    QMap<QString, qint64> next;
    QHash<QString, AppKind> nextKind;
    for (qsizetype k = 0; k < kinds.size() && k < found.size(); ++k) {
        for (const RunningProcess& process : found[k]) {
            // Of two processes with one key, the later one wins.
            const QString key = LaunchRules::processKey(process, kinds[k], specs[k].program);
            next.insert(key, process.pid);
            nextKind.insert(key, kinds[k]);
            if (m_platform.watcher)
                m_platform.watcher->watch(process.pid, specs[k].id);
        }
    }
    m_runningKind = nextKind;
    if (next != m_running) {
        m_running = next;
        emit runningChanged();
    }

    const qint64 now = m_platform.clock->nowMs();
    for (auto it = m_launching.begin(); it != m_launching.end();) {
        if (m_running.contains(it.key()) ||
            (now - it.value() >= kLaunchHoldMs && !m_waiting.contains(it.key())))
            it = m_launching.erase(it);
        else
            ++it;
    }
}

bool Launcher::isRunning(const Profile& profile) const
{
    return m_running.contains(profile.instanceKey());
}

bool Launcher::isFront(const Profile& profile) const
{
    return m_frontKey && *m_frontKey == profile.instanceKey() && isRunning(profile);
}

void Launcher::noteFront(qint64 pid)
{
    const auto keyOf = [this](qint64 p) -> std::optional<QString> {
        for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
            if (it.value() == p)
                return it.key();
        }
        return std::nullopt;
    };
    auto key = keyOf(pid);
    // Other programs come to the front all the time: only an activation that may concern an
    // instance not listed yet is worth a scan.
    if (!key && m_platform.processes->mayBeInstance(pid, m_specs)) {
        refresh();
        key = keyOf(pid);
    }
    if (key)
        setFrontKey(*key);
}

void Launcher::open(const Profile& profile, quint32 userTime, const QString& startupId)
{
    refresh();
    setLastError(std::nullopt);
    if (userTime == 0)
        userTime = timeOfStartupId(startupId);
    // The desktop shows the start as under way until someone ends it: every way out but the start
    // of a new instance, which ends it with its first window, ends it here.
    const auto endStartup = [&] {
        if (!startupId.isEmpty() && m_platform.windows)
            m_platform.windows->cancelStartup(startupId);
    };

    const QString key = profile.instanceKey();
    if (const auto it = m_running.constFind(key); it != m_running.cend()) {
        endStartup();
        show(*it, profile);
        return;
    }
    // A launch asked for less than 20 seconds ago and not seen yet: never a second instance.
    if (m_launching.contains(key)) {
        endStartup();
        return;
    }
    const auto app = appEntry(*m_platform.apps, profile.app);
    if (!app) {
        endStartup();
        setLastError(displayName(profile.app) + QStringLiteral(" isn't installed. Get it from ") +
                     downloadPage(profile.app) + u'.');
        emit openFailed(profile, *m_lastError);
        return;
    }
    LaunchRules::LaunchRequest request = LaunchRules::launchRequest(profile, *app);
    // Failing to create the folders is not fatal: the app may still make them itself. They are
    // made private, as Electron would make a new data folder.
    DirFiles::createFolders(request.foldersToCreate.first()).ignore();
    m_launching.insert(key, m_platform.clock->nowMs());
    if (!beforeLaunch) {
        startInstance(profile, *app, std::move(request), userTime, startupId);
        return;
    }
    // Held as launching for as long as the hook takes, however long that is.
    m_waiting.insert(key);
    QPointer<Launcher> self(this);
    beforeLaunch(profile, [self, profile, app = *app, request = std::move(request), userTime,
                           startupId]() mutable {
        if (!self)
            return;
        self->m_waiting.remove(profile.instanceKey());
        self->startInstance(profile, app, std::move(request), userTime, startupId);
    });
}

void Launcher::startInstance(const Profile& profile, const AppEntry& app,
                             LaunchRules::LaunchRequest request, quint32 userTime,
                             const QString& startupId)
{
    const QString key = profile.instanceKey();
    for (qsizetype i = 1; i < request.foldersToCreate.size(); ++i)
        DirFiles::createFolders(request.foldersToCreate[i]).ignore();

    // The desktop learns of the start first, so the new window is let to the front.
    if (!startupId.isEmpty()) {
        request.start.startupId = startupId;
    } else if (WindowSystem* windows = m_platform.windows) {
        const QString name = app.name.isEmpty() ? displayName(profile.app) : app.name;
        request.start.startupId = windows->announceStartup(
            {name, LaunchRules::appCommand(app).program.section(u'/', -1), app.icon, userTime});
    }
    m_launching.insert(key, m_platform.clock->nowMs());
    const StartResult result = m_platform.processes->start(request.start);
    if (!result.ok() && !request.start.startupId.isEmpty())
        m_platform.windows->cancelStartup(request.start.startupId);
    // The outcome arrives like the system's launch completion would: on a later turn.
    QPointer<Launcher> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, key, profile, result] {
            if (self)
                self->launchFinished(key, profile, result.pid,
                                     result.ok() ? QString() : result.error);
        },
        Qt::QueuedConnection);
}

void Launcher::launchFinished(const QString& key, const Profile& profile, qint64 pid,
                              const QString& error)
{
    if (!error.isEmpty()) {
        m_launching.remove(key);
        setLastError(QStringLiteral("Couldn't open ") + displayName(profile.app) +
                     QStringLiteral(": ") + error);
        emit openFailed(profile, *m_lastError);
        return;
    }
    if (pid <= 0)
        return;
    m_platform.processes->adopt(pid, desktopId(profile.app));
    if (m_platform.watcher)
        m_platform.watcher->watch(pid, desktopId(profile.app));
    if (m_running.value(key, 0) != pid) {
        m_running.insert(key, pid);
        m_runningKind.insert(key, profile.app);
        emit runningChanged();
    }
    m_launching.remove(key);
    setFrontKey(key);
}

void Launcher::show(qint64 pid, const std::optional<Profile>& profile)
{
    if (!m_platform.processes->isAlive(pid))
        return;
    const WindowSystem::Activation activation = m_platform.windows
                                                    ? m_platform.windows->activate(pid)
                                                    : WindowSystem::Activation::unsupported;
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        if (it.value() == pid) {
            setFrontKey(it.key());
            break;
        }
    }
    // An instance without a window, or one that this desktop does not let us raise, is asked
    // to show itself by starting its app again on the same folder: the running instance holds
    // the folder's lock, takes the request over and opens or focuses its window, and the new
    // process exits at once.
    if (activation != WindowSystem::Activation::activated && profile) {
        if (const auto app = appEntry(*m_platform.apps, profile->app))
            m_platform.processes->start(LaunchRules::launchRequest(*profile, *app).start);
    }
}

void Launcher::quit(const Profile& profile)
{
    const auto it = m_running.constFind(profile.instanceKey());
    if (it != m_running.cend())
        m_platform.processes->terminate(*it);
}

void Launcher::openAll(const QList<Profile>& profiles)
{
    QPointer<Launcher> self(this);
    m_platform.clock->after(0, this, [self, profiles] {
        if (self)
            self->openInTurn(profiles, 0, {});
    });
}

void Launcher::openInTurn(QList<Profile> profiles, qsizetype index, std::function<void()> done)
{
    if (index >= profiles.size()) {
        if (done)
            done();
        return;
    }
    open(profiles[index]);
    if (index + 1 >= profiles.size()) {
        if (done)
            done();
        return;
    }
    QPointer<Launcher> self(this);
    m_platform.clock->after(kOpenSpacingMs, this, [self, profiles, index, done] {
        if (self)
            self->openInTurn(profiles, index + 1, done);
    });
}

void Launcher::quitAll(std::optional<AppKind> kind, const QList<Profile>& profiles,
                       std::function<void()> between)
{
    if (m_busy)
        return;
    setBusy(true);

    QList<AppSpec> specs;
    for (AppKind k : allAppKinds()) {
        if (!kind || *kind == k)
            specs.append(LaunchRules::appSpec(k, *m_platform.apps));
    }
    // Every instance of those apps, also ones the user started by hand.
    QList<qint64> live;
    for (const QList<RunningProcess>& list : m_platform.processes->instances(specs)) {
        for (const RunningProcess& p : list) {
            live.append(p.pid);
            m_platform.processes->terminate(p.pid);
        }
    }
    const qint64 deadline = m_platform.clock->nowMs() + kQuitLimitMs;
    QPointer<Launcher> self(this);
    m_platform.clock->after(0, this, [self, live, deadline, profiles, between] {
        if (self)
            self->waitForQuit(live, deadline, profiles, between);
    });
}

void Launcher::waitForQuit(QList<qint64> pids, qint64 deadline, QList<Profile> profiles,
                           std::function<void()> between)
{
    const bool allGone = std::none_of(pids.begin(), pids.end(), [this](qint64 pid) {
        return m_platform.processes->isAlive(pid);
    });
    QPointer<Launcher> self(this);
    if (!allGone && m_platform.clock->nowMs() < deadline) {
        m_platform.clock->after(kQuitPollMs, this, [self, pids, deadline, profiles, between] {
            if (self)
                self->waitForQuit(pids, deadline, profiles, between);
        });
        return;
    }
    refresh();
    if (between)
        between();
    openInTurn(profiles, 0, [self] {
        if (self)
            self->setBusy(false);
    });
}

} // namespace tovali
