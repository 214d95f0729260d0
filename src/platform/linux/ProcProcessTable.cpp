#include "platform/linux/ProcProcessTable.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProcessSingletons.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syslog.h>
#include <sys/wait.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

extern char** environ;

namespace tovali {

namespace {

// The most of a /proc file that is read: far beyond any real argument list (the kernel caps the
// arguments and environment together at a quarter of the stack limit, 2 MiB by default).
constexpr qsizetype kProcFileLimit = 4 << 20;

// Reads a small /proc file relative to an open directory, up to kProcFileLimit bytes; false on
// failure.
bool readAt(int dirFd, const char* name, QByteArray& out)
{
    out.clear();
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            out.append(buf, std::min<qsizetype>(n, kProcFileLimit - out.size()));
            if (out.size() >= kProcFileLimit) {
                ::close(fd);
                return true;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ::close(fd);
        return n == 0;
    }
}

QByteArray readLink(int dirFd, const char* name)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(dirFd, name, buf, sizeof buf - 1);
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

QByteArray readExe(int dirFd)
{
    QByteArray exe = readLink(dirFd, "exe");
    // An executable replaced by an update still names the running program.
    if (exe.endsWith(" (deleted)"))
        exe.chop(10);
    return exe;
}

// The path with every symbolic link resolved, as /proc shows a process's files; the path itself
// when it cannot be resolved.
QByteArray resolvedPath(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    char resolved[PATH_MAX];
    return ::realpath(encoded.constData(), resolved) ? QByteArray(resolved) : encoded;
}

// The parent pid and run state from /proc/PID/stat; the command name may hold spaces and
// parentheses, so the fields are read after the last ')'.
bool readStat(int dirFd, qint64& ppid, char& state)
{
    QByteArray stat;
    if (!readAt(dirFd, "stat", stat))
        return false;
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0 || close + 4 > stat.size())
        return false;
    state = stat[close + 2];
    const QList<QByteArray> fields = stat.mid(close + 4).split(' ');
    if (fields.isEmpty())
        return false;
    ppid = fields.first().toLongLong();
    return true;
}

// Electron and Chromium helpers carry "--type=…"; a title rewritten into one word keeps it
// inside that word.
bool isHelper(const QStringList& args)
{
    for (const QString& word : args) {
        if (word.startsWith(QLatin1String("--type=")) || word.contains(QLatin1String(" --type=")))
            return true;
    }
    return false;
}

// Whether the arguments, after the program, carry the words in this order (others may come
// between). A title rewritten into one space-joined word carries them inside that word.
bool carriesInOrder(const QStringList& args, const QStringList& words)
{
    if (words.isEmpty())
        return true;
    qsizetype next = 0;
    for (qsizetype i = 1; i < args.size() && next < words.size(); ++i) {
        if (args[i] == words[next])
            ++next;
    }
    if (next == words.size())
        return true;
    if (args.size() != 1)
        return false;
    const QString title = args.first() + u' ';
    qsizetype at = title.indexOf(u' ');
    for (const QString& word : words) {
        if (at < 0)
            return false;
        at = title.indexOf(u' ' + word + u' ', at);
        if (at >= 0)
            at += word.size() + 1;
    }
    return at >= 0;
}

// Whether the pid is a process and not one of its threads (which /proc also shows by number).
bool leadsItsGroup(int dirFd, qint64 pid)
{
    QByteArray status;
    if (!readAt(dirFd, "status", status))
        return false;
    const qsizetype at = status.indexOf("\nTgid:");
    if (at < 0)
        return false;
    const qsizetype end = status.indexOf('\n', at + 1);
    return status.mid(at + 6, end - at - 6).trimmed().toLongLong() == pid;
}

// The most processes made between two scans that are looked up by number rather than by
// listing /proc, and how many scans at most pass between two listings.
constexpr qint64 kMostLookedUp = 256;
constexpr int kScansBetweenListings = 30;

// The pid handed out last in this pid namespace, from /proc/loadavg; 0 when unknown.
qint64 newestPid(int procFd)
{
    QByteArray loadavg;
    if (!readAt(procFd, "loadavg", loadavg))
        return 0;
    return loadavg.trimmed().split(' ').value(4).toLongLong();
}

QByteArray hostName()
{
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return QByteArray(buf);
}

// A data folder whose lock names a process on this host, and the app whose folder it is.
struct Lock {
    qsizetype app = -1;
    ProcessSingletons::Lock links;
};

// Whether an executable may be remembered as the app's: never a shared runtime, unless it lies
// in the app's own folder (an Electron the app ships itself).
bool mayLearn(const QByteArray& exe, const QByteArray& ownFolder)
{
    const QString name = QFile::decodeName(exe.mid(exe.lastIndexOf('/') + 1));
    if (!isSharedRuntimeName(name))
        return true;
    return !ownFolder.isEmpty() && exe.startsWith(ownFolder + '/');
}

// Moves a descriptor above the standard streams, so that setting up a child's 0, 1 and 2 never
// overwrites it (Tovali itself may have been started with a standard stream closed).
int aboveStdio(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// One record of the start protocol's pipe: the app's pid ('P') or an errno ('E'). Two processes
// write to the pipe (the middle child and the app's own), so each record goes in one write,
// which a pipe keeps whole for writes of up to PIPE_BUF bytes.
struct StartRecord {
    char tag;
    int value;
};
static_assert(sizeof(StartRecord) <= PIPE_BUF);

// Async-signal-safe: called between fork and exec.
void sendRecord(int fd, char tag, int value)
{
    StartRecord record;
    std::memset(&record, 0, sizeof record);
    record.tag = tag;
    record.value = value;
    while (::write(fd, &record, sizeof record) < 0 && errno == EINTR) {
    }
}

// Reads one whole record; false at the end of the pipe.
bool readRecord(int fd, StartRecord& record)
{
    auto* bytes = reinterpret_cast<char*>(&record);
    size_t have = 0;
    while (have < sizeof record) {
        const ssize_t n = ::read(fd, bytes + have, sizeof record - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        have += size_t(n);
    }
    return true;
}

} // namespace

QStringList splitCmdline(const QByteArray& bytes)
{
    QStringList words;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\0', start);
        if (end < 0)
            end = bytes.size();
        words.append(QString::fromUtf8(bytes.constData() + start, end - start));
        start = end + 1;
    }
    return words;
}

ProcProcessTable::ProcProcessTable(QString procRoot) : m_procRoot(std::move(procRoot)) {}

ProcProcessTable::~ProcProcessTable()
{
    if (m_programWatch >= 0)
        ::close(m_programWatch);
}

bool ProcProcessTable::programsUntouched(const QSet<QByteArray>& programs)
{
    // Starting a program opens its file, and so does replacing it: any event at all means a
    // process passed over may now run one of them. The watches are then made afresh, since a
    // replaced file is a new file.
    bool untouched = m_programWatch >= 0;
    if (m_programWatch >= 0) {
        char events[4096];
        for (;;) {
            const ssize_t n = ::read(m_programWatch, events, sizeof events);
            if (n > 0)
                untouched = false;
            else if (!(n < 0 && errno == EINTR))
                break;
        }
    }
    if (!untouched) {
        if (m_programWatch >= 0)
            ::close(m_programWatch);
        m_programWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        m_watched.clear();
        if (m_programWatch < 0)
            return false;
    }
    for (const QByteArray& program : programs) {
        if (m_watched.contains(program))
            continue;
        if (::inotify_add_watch(m_programWatch, program.constData(),
                                IN_OPEN | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF) >= 0) {
            // It may have been started before it was watched.
            m_watched.insert(program);
            untouched = false;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            untouched = false; // a program that cannot be watched: read everything every time
        }
        // A program that does not exist cannot be started; it is watched once it appears.
    }
    return untouched;
}

QByteArray ProcProcessTable::resolvedProgram(const QString& program)
{
    const auto it = m_resolvedPrograms.constFind(program);
    if (it != m_resolvedPrograms.cend())
        return *it;
    const QByteArray resolved = resolvedPath(program);
    m_resolvedPrograms.insert(program, resolved);
    return resolved;
}

QList<QList<RunningProcess>> ProcProcessTable::instances(const QList<AppSpec>& apps)
{
    struct Candidate {
        RunningProcess process;
        qsizetype app = -1;
        qint64 ppid = 0;
        QByteArray exe;
        bool lockHolder = false; // a lock names it and it holds that folder's singleton
    };

    // Who may be an instance of which app, before anything is read from /proc. An app's program
    // is resolved afresh on every scan, so an update that moves it is followed.
    m_resolvedPrograms.clear();
    QHash<QByteArray, QList<qsizetype>> exeApps;
    QHash<QString, qsizetype> appIndex;
    QList<QByteArray> ownFolders;
    for (qsizetype a = 0; a < apps.size(); ++a) {
        const AppSpec& app = apps[a];
        appIndex.insert(app.id, a);
        ownFolders.append(app.ownFolder.isEmpty() ? QByteArray() : resolvedPath(app.ownFolder));
        if (!app.byExecutable)
            continue;
        if (!app.program.isEmpty())
            exeApps[resolvedProgram(app.program)].append(a);
        for (const QByteArray& exe : m_seenExes.value(app.id)) {
            if (!exeApps.value(exe).contains(a))
                exeApps[exe].append(a);
        }
    }
    const QByteArray host = hostName();
    QHash<qint64, QList<Lock>> locks; // pid -> the folders whose lock names it
    QList<QByteArray> socketPaths;
    for (qsizetype a = 0; a < apps.size(); ++a) {
        if (!apps[a].byLock)
            continue;
        for (const QString& dir : apps[a].lockDirs) {
            if (auto links = ProcessSingletons::read(dir, host)) {
                if (!links->socketPath.isEmpty() && !socketPaths.contains(links->socketPath))
                    socketPaths.append(links->socketPath);
                locks[links->pid].append({a, std::move(*links)});
            }
        }
    }

    // What the last scan learnt stays only for processes still there; all of it goes when a
    // program an instance may run has been started since.
    QSet<QByteArray> programs;
    for (auto it = exeApps.cbegin(); it != exeApps.cend(); ++it)
        programs.insert(it.key());
    QHash<qint64, Known> previous;
    if (programsUntouched(programs))
        previous = std::move(m_known);
    m_known.clear();
    m_known.reserve(previous.size());

    QList<Candidate> candidates;
    QHash<qint64, qsizetype> candidateIndex;
    QSet<qint64> liveAdopted;
    const uid_t uid = ::getuid();
    const int procFd =
        ::open(QFile::encodeName(m_procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_singletons.beginScan(procFd, socketPaths);
    // Everything of one process. A process seen before as no instance is passed over without a
    // read, unless it is one Tovali started or a lock names it: its executable can only have
    // become an app's program by an exec, which the program's watch reports.
    // listed: the pid came from the listing of /proc, which shows processes only; a pid looked
    // up by its number may be a thread's.
    const auto visit = [&](qint64 pid, const char* name, quint64 inode, bool listed) {
        const auto adopted = m_adopted.constFind(pid);
        const QList<Lock> named = locks.value(pid);
        const bool namedOrAdopted = adopted != m_adopted.cend() || !named.isEmpty();
        if (const auto k = previous.constFind(pid); k != previous.cend() && !namedOrAdopted &&
                                                    k->inode == inode &&
                                                    (!k->ours || !exeApps.contains(k->exe))) {
            m_known.insert(pid, *k);
            return;
        }
        // What could not be read is not remembered, so the next scan tries again.
        struct stat st;
        if (::fstatat(procFd, name, &st, 0) != 0) {
            m_incomplete = m_incomplete || errno != ENOENT;
            return;
        }
        if (st.st_uid != uid) {
            m_known.insert(pid, {inode, {}, false});
            return;
        }
        const int dirFd = ::openat(procFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) {
            m_incomplete = m_incomplete || errno != ENOENT;
            return;
        }
        Candidate c;
        c.exe = readExe(dirFd);
        m_known.insert(pid, {inode, c.exe, true});
        // Only the executable and the locks are looked at for most processes; the rest is
        // read for the few that may be instances.
        const qsizetype adoptedApp =
            adopted != m_adopted.cend() ? appIndex.value(*adopted, -1) : -1;
        const QList<qsizetype> byExe = c.exe.isEmpty() ? QList<qsizetype>() : exeApps.value(c.exe);
        const bool mayBe = adoptedApp >= 0 || !byExe.isEmpty() || !named.isEmpty();
        if (mayBe && !listed && !leadsItsGroup(dirFd, pid)) {
            m_known.remove(pid); // a thread of an app's process is never an instance
            ::close(dirFd);
            return;
        }
        char state = '?';
        if (mayBe && readStat(dirFd, c.ppid, state) && state != 'Z' && state != 'X') {
            if (adopted != m_adopted.cend())
                liveAdopted.insert(pid);
            QByteArray cmdline;
            readAt(dirFd, "cmdline", cmdline);
            c.process.pid = pid;
            c.process.arguments = splitCmdline(cmdline);
            c.process.executable = QFile::decodeName(c.exe);
            // (a) Tovali started it; (b) it runs the app's program, or one learnt from the
            // app's instances, and carries the app's own words.
            c.app = adoptedApp;
            for (qsizetype a : byExe) {
                if (c.app >= 0)
                    break;
                if (carriesInOrder(c.process.arguments, apps[a].ownWords))
                    c.app = a;
            }
            // (c) A lock names it and it holds that folder's process singleton: locks outlive
            // crashes and power loss, pids are reused, and any program may have a file of the
            // folder open, so the name alone proves nothing.
            for (const Lock& lock : named) {
                if (c.app >= 0 && lock.app != c.app)
                    continue;
                if (m_singletons.holds(dirFd, lock.links)) {
                    c.app = lock.app;
                    c.process.lockedDataDir = lock.links.dir;
                    c.lockHolder = true;
                    break;
                }
            }
            if (c.app >= 0 && !isHelper(c.process.arguments)) {
                candidateIndex.insert(pid, candidates.size());
                candidates.append(c);
            }
        }
        ::close(dirFd);
    };
    // Pids are handed out in rising order until they wrap, so the processes made since the last
    // scan are those between the pid it saw handed out last and the one handed out last now.
    // While they are few, they are looked up by number, beside the processes of the last scan
    // (those that ended drop out) and those that may be instances; the whole of /proc is
    // listed otherwise, after a wrap, and every so often to forget processes that ended.
    const qint64 lastPid = procFd >= 0 ? newestPid(procFd) : 0;
    const bool fewNew = !previous.isEmpty() && !m_incomplete && lastPid > 0 && m_lastPid > 0 &&
                        lastPid >= m_lastPid && lastPid - m_lastPid <= kMostLookedUp &&
                        ++m_scansUnlisted < kScansBetweenListings;
    const qint64 sinceLast = m_lastPid;
    m_lastPid = lastPid;
    m_incomplete = false;
    if (procFd >= 0 && fewNew) {
        const auto visitByPid = [&](qint64 pid, quint64 inode) {
            visit(pid, QByteArray::number(pid).constData(), inode, false);
        };
        // A pid handed out since is a new process whatever the last scan saw under it.
        for (qint64 pid = sinceLast + 1; pid <= lastPid; ++pid)
            previous.remove(pid);
        for (auto it = previous.cbegin(); it != previous.cend(); ++it)
            visitByPid(it.key(), it->inode);
        for (auto it = m_adopted.cbegin(); it != m_adopted.cend(); ++it) {
            if (!previous.contains(it.key()) && (it.key() <= sinceLast || it.key() > lastPid))
                visitByPid(it.key(), 0);
        }
        for (auto it = locks.cbegin(); it != locks.cend(); ++it) {
            if (!previous.contains(it.key()) && !m_adopted.contains(it.key()) &&
                (it.key() <= sinceLast || it.key() > lastPid))
                visitByPid(it.key(), 0);
        }
        for (qint64 pid = sinceLast + 1; pid <= lastPid; ++pid)
            visitByPid(pid, 0);
        ::close(procFd);
    } else if (procFd >= 0) {
        m_scansUnlisted = 0;
        DIR* proc = ::fdopendir(procFd);
        while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
            const char* name = entry->d_name;
            if (name[0] < '1' || name[0] > '9')
                continue;
            visit(std::strtoll(name, nullptr, 10), name, quint64(entry->d_ino), true);
        }
        if (proc)
            ::closedir(proc);
        else
            ::close(procFd);
    }

    m_singletons.endScan();

    // Pids Tovali started are kept while they live.
    for (auto it = m_adopted.begin(); it != m_adopted.end();) {
        if (liveAdopted.contains(it.key()) || isAlive(it.key()))
            ++it;
        else
            it = m_adopted.erase(it);
    }

    QList<QList<RunningProcess>> result(apps.size());
    for (const Candidate& c : candidates) {
        // A child of an instance of the same app is part of that instance, never one itself.
        const auto parent = candidateIndex.constFind(c.ppid);
        if (parent != candidateIndex.cend() && candidates[*parent].app == c.app)
            continue;
        // A process that holds the process singleton of one of the app's data folders runs the
        // app's real executable: remember it, so instances started by hand through the same
        // binary are known too. A launcher script's interpreter is never learnt this way, because
        // the script holds no singleton, and neither is a shared runtime.
        if (c.lockHolder && !c.exe.isEmpty() && apps[c.app].byExecutable &&
            mayLearn(c.exe, ownFolders[c.app]))
            m_seenExes[apps[c.app].id].insert(c.exe);
        result[c.app].append(c.process);
    }
    for (auto& list : result)
        std::sort(list.begin(), list.end(),
                  [](const RunningProcess& a, const RunningProcess& b) { return a.pid < b.pid; });
    return result;
}

bool ProcProcessTable::mayBeInstance(qint64 pid, const QList<AppSpec>& apps)
{
    if (m_adopted.contains(pid))
        return true;
    const int dirFd =
        ::open(QFile::encodeName(QStringLiteral("%1/%2").arg(m_procRoot).arg(pid)).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    const QByteArray exe = readExe(dirFd);
    ::close(dirFd);
    if (exe.isEmpty())
        return false;
    return std::any_of(apps.begin(), apps.end(), [&](const AppSpec& app) {
        return (!app.program.isEmpty() && resolvedProgram(app.program) == exe) ||
               m_seenExes.value(app.id).contains(exe);
    });
}

std::optional<QStringList> ProcProcessTable::arguments(qint64 pid)
{
    const int dirFd =
        ::open(QFile::encodeName(QStringLiteral("%1/%2").arg(m_procRoot).arg(pid)).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return std::nullopt;
    QByteArray cmdline;
    const bool read = readAt(dirFd, "cmdline", cmdline);
    ::close(dirFd);
    if (!read)
        return std::nullopt;
    return splitCmdline(cmdline);
}

bool ProcProcessTable::isAlive(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    // A zombie has ended; only its parent has not collected it yet.
    const int dirFd =
        ::open(QFile::encodeName(QStringLiteral("%1/%2").arg(m_procRoot).arg(pid)).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return true;
    qint64 ppid = 0;
    char state = '?';
    const bool read = readStat(dirFd, ppid, state);
    ::close(dirFd);
    return !read || (state != 'Z' && state != 'X');
}

bool ProcProcessTable::terminate(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0;
}

StartResult ProcProcessTable::start(const StartRequest& request)
{
    if (request.arguments.isEmpty() || request.program.isEmpty())
        return {0, QStringLiteral("no program to start")};

    // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
    const QByteArray program = QFile::encodeName(request.program);
    QList<QByteArray> argStore;
    for (const QString& a : request.arguments)
        argStore.append(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A startup id or activation token in Tovali's own environment belonged to Tovali's own
    // start; handed on, it would let the desktop match the app's window to a launch long over.
    static const QList<QByteArray> notInherited{QByteArrayLiteral("DESKTOP_STARTUP_ID"),
                                                QByteArrayLiteral("XDG_ACTIVATION_TOKEN")};
    QList<QByteArray> envStore;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('='));
        if (!request.environment.contains(QString::fromLocal8Bit(name)) &&
            !notInherited.contains(name))
            envStore.append(entry);
    }
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it)
        envStore.append(it.key().toLocal8Bit() + '=' + it.value().toLocal8Bit());
    if (!request.startupId.isEmpty())
        envStore.append("DESKTOP_STARTUP_ID=" + request.startupId.toUtf8());
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The app's own standard streams: nothing to read, and its output to the system log, else
    // nowhere. Never Tovali's own: a pipe Tovali writes to (a script reading its output) would
    // otherwise stay open for as long as the app runs.
    const int input = aboveStdio(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const QByteArray logName =
        (request.logName.isEmpty() ? request.program.section(u'/', -1) : request.logName).toUtf8();
    int output = aboveStdio(::sd_journal_stream_fd(logName.constData(), LOG_INFO, 0));
    if (output < 0)
        output = input;
    if (input < 0) {
        const int error = errno;
        return {0, QString::fromLocal8Bit(std::strerror(error))};
    }
    const auto closeStreams = [&] {
        if (output != input)
            ::close(output);
        ::close(input);
    };

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        const int error = errno;
        closeStreams();
        return {0, QString::fromLocal8Bit(std::strerror(error))};
    }
    fds[0] = aboveStdio(fds[0]);
    fds[1] = aboveStdio(fds[1]);

    // Two forks: the middle child starts a new session and exits at once, so the app is nobody's
    // child here, outlives Tovali and never lingers as a zombie.
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        closeStreams();
        return {0, QString::fromLocal8Bit(std::strerror(error))};
    }
    if (middle == 0) {
        ::setsid();
        const pid_t app = ::fork();
        if (app < 0) {
            sendRecord(fds[1], 'E', errno);
            ::_exit(1);
        }
        if (app > 0) {
            sendRecord(fds[1], 'P', int(app));
            ::_exit(0);
        }
        // The streams are connected before the exec, so its failure still reaches the pipe,
        // which stays open above them until the exec succeeds.
        if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) {
            sendRecord(fds[1], 'E', errno);
            ::_exit(127);
        }
#ifdef CLOSE_RANGE_CLOEXEC
        // Nothing else of Tovali's (its X and bus connections, files) reaches the app.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
        ::sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(program.constData(), argv.data(), envp.data());
        sendRecord(fds[1], 'E', errno);
        ::_exit(127);
    }
    ::close(fds[1]);
    closeStreams();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe closes when exec succeeds (close-on-exec) or carries the exec error.
    StartResult result;
    int error = 0;
    StartRecord record;
    while (readRecord(fds[0], record)) {
        if (record.tag == 'P')
            result.pid = record.value;
        else if (record.tag == 'E')
            error = record.value;
    }
    ::close(fds[0]);
    if (error != 0) {
        result.pid = 0;
        result.error = QString::fromLocal8Bit(std::strerror(error));
    }
    if (!result.ok() && result.error.isEmpty())
        result.error = QStringLiteral("the program could not be started");
    return result;
}

void ProcProcessTable::adopt(qint64 pid, const QString& appId)
{
    m_adopted.insert(pid, appId);
}

std::unique_ptr<ProcessTable> createProcessTable()
{
    return std::make_unique<ProcProcessTable>();
}

} // namespace tovali
