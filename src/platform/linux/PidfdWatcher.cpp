/*
 * Reports when apps start and end, from two sources that share m_known, the process ids believed
 * to run for each app. A pidfd with a socket notifier tells of an end at once, while a timed
 * rescan of the process table finds starts and the ends that had no pidfd. Whichever source sees
 * an end first takes the id out of m_known, so the other doesn't announce it again. Rescans do
 * nothing until setApps has supplied the app list.
 */
#include "platform/ProcessWatcher.h"
#include "platform/linux/LinuxPlatform.h"

#include <QHash>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/syscall.h>
#include <unistd.h>

namespace tovali {

namespace {

constexpr int kRescanMs = 2000;

// Returns a negative value when the process is already gone or the system has no pidfds.
int pidfdOpen(qint64 pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
#else
    return -1;
#endif
}

class PidfdWatcher final : public ProcessWatcher {
public:
    explicit PidfdWatcher(ProcessTable& table) : m_table(table)
    {
        m_timer.setInterval(kRescanMs);
        connect(&m_timer, &QTimer::timeout, this, &PidfdWatcher::rescan);
    }

    ~PidfdWatcher() override
    {
        // Each notifier goes before its descriptor is closed.
        for (auto it = m_watched.begin(); it != m_watched.end(); ++it) {
            delete it->notifier;
            ::close(it->fd);
        }
    }

    void watch(qint64 pid, const QString& appId) override
    {
        // Recorded before a descriptor is tried, since the rescan can only miss a process that is
        // in this set.
        m_known[appId].insert(pid);
        if (m_watched.contains(pid))
            return;
        const int fd = pidfdOpen(pid);
        if (fd < 0)
            return; // the rescan still notices the end, a little later
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        m_watched.insert(pid, {fd, notifier, appId});
        connect(notifier, &QSocketNotifier::activated, this, [this, pid] { ended(pid); });
    }

    void setApps(std::function<QList<AppSpec>()> apps) override
    {
        m_apps = std::move(apps);
        rescan(); // learn what runs now without announcing it
        m_timer.start();
    }

private:
    struct Watched {
        int fd;
        QSocketNotifier* notifier;
        QString appId;
    };

    void ended(qint64 pid)
    {
        const auto it = m_watched.find(pid);
        if (it == m_watched.end())
            return;
        // Copied because erasing the entry below destroys the original.
        const QString appId = it->appId;
        // This runs inside the notifier's own signal, so deletion has to be deferred; disabling it
        // first stops it from watching a descriptor number that is about to be closed.
        it->notifier->setEnabled(false);
        it->notifier->deleteLater();
        ::close(it->fd);
        m_watched.erase(it);
        if (m_known[appId].remove(pid))
            emit terminated(appId);
    }

    void rescan()
    {
        if (!m_apps)
            return;
        const QList<AppSpec> apps = m_apps();
        const QList<QList<RunningProcess>> found = m_table.instances(apps);
        // False for the first scan only, so processes that were already running are recorded
        // silently.
        const bool announce = m_scanned;
        m_scanned = true;
        for (qsizetype a = 0; a < apps.size() && a < found.size(); ++a) {
            QSet<qint64> now;
            for (const RunningProcess& p : found[a])
                now.insert(p.pid);
            QSet<qint64>& known = m_known[apps[a].id];
            // With known {10, 11} and now {11, 12}, gone is {10} and added is {12}.
            const QSet<qint64> gone = known - now;
            const QSet<qint64> added = now - known;
            for (qint64 pid : gone) {
                known.remove(pid);
                if (auto it = m_watched.find(pid); it != m_watched.end()) {
                    it->notifier->deleteLater();
                    ::close(it->fd);
                    m_watched.erase(it);
                }
                if (announce)
                    emit terminated(apps[a].id);
            }
            for (qint64 pid : added)
                watch(pid, apps[a].id);
            // Sent once per app and scan however many processes were added, whereas terminated is
            // sent for each one gone.
            if (announce && !added.isEmpty())
                emit launched(apps[a].id);
        }
    }

    // Held by reference, so the table must outlive this watcher.
    ProcessTable& m_table;
    std::function<QList<AppSpec>()> m_apps;
    QHash<qint64, Watched> m_watched;
    QHash<QString, QSet<qint64>> m_known;
    QTimer m_timer;
    bool m_scanned = false;
};

} // namespace

std::unique_ptr<ProcessWatcher> createProcessWatcher(ProcessTable& table)
{
    return std::make_unique<PidfdWatcher>(table);
}

} // namespace tovali
