#include "platform/linux/ProcProcessTable.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/ProcessMatching.h"
#include "platform/linux/ProcessSingletons.h"
#include "platform/linux/ProcessStarter.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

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
    const Fd fd(::openat(dirFd, name, O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n > 0) {
            out.append(buf, std::min<qsizetype>(n, kProcFileLimit - out.size()));
            if (out.size() >= kProcFileLimit)
                return true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n == 0;
    }
}

// A process's folder in /proc: name (its pid) relative to the open /proc folder dir, or, with
// dir AT_FDCWD, the folder's whole path.
Fd openProcessAt(int dir, const char* name)
{
    return Fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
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

// One scan of /proc for the instances of a list of apps: who may be an instance of which app,
// worked out before anything is read; the processes visited; the candidates they yield.
struct ProcProcessTable::Scan {
    struct Candidate {
        RunningProcess process;
        qsizetype app = -1;
        qint64 ppid = 0;
        QByteArray exe;
        bool lockHolder = false; // a lock names it and it holds that folder's singleton
    };

    Scan(ProcProcessTable& table, const QList<AppSpec>& apps);
    // Everything of one process. listed: the pid came from the listing of /proc, which shows
    // processes only; a pid looked up by its number may be a thread's.
    void visit(qint64 pid, const char* name, quint64 inode, bool listed);
    // The processes that may have changed since the last scan, looked up by number.
    void lookUp(qint64 sinceLast, qint64 lastPid);
    // Every process /proc lists.
    void listAll();
    // For each app, its instances in pid order; learns the executables of lock holders.
    QList<QList<RunningProcess>> result();

    ProcProcessTable& t;
    const QList<AppSpec>& apps;
    QHash<QByteArray, QList<qsizetype>> exeApps; // program -> the apps it may be an instance of
    QHash<QString, qsizetype> appIndex;
    QList<QByteArray> ownFolders;     // per app, links resolved
    QHash<qint64, QList<Lock>> locks; // pid -> the folders whose lock names it
    QList<QByteArray> socketPaths;
    QHash<qint64, Known> previous; // what the last scan learnt, where it still holds
    QList<Candidate> candidates;
    QHash<qint64, qsizetype> candidateIndex;
    QSet<qint64> liveAdopted;
    uid_t uid = ::getuid();
    Fd proc;
};

ProcProcessTable::Scan::Scan(ProcProcessTable& table, const QList<AppSpec>& apps)
    : t(table), apps(apps)
{
    // An app's program is resolved afresh on every scan, so an update that moves it is followed.
    t.m_resolvedPrograms.clear();
    for (qsizetype a = 0; a < apps.size(); ++a) {
        const AppSpec& app = apps[a];
        appIndex.insert(app.id, a);
        ownFolders.append(app.ownFolder.isEmpty() ? QByteArray() : resolvedPath(app.ownFolder));
        if (!app.byExecutable)
            continue;
        if (!app.program.isEmpty())
            exeApps[t.resolvedProgram(app.program)].append(a);
        for (const QByteArray& exe : t.m_seenExes.value(app.id)) {
            if (!exeApps.value(exe).contains(a))
                exeApps[exe].append(a);
        }
    }
    const QByteArray host = hostName();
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
    if (t.programsUntouched(programs))
        previous = std::move(t.m_known);
    t.m_known.clear();
    t.m_known.reserve(previous.size());

    proc = openProcessAt(AT_FDCWD, QFile::encodeName(t.m_procRoot).constData());
}

void ProcProcessTable::Scan::visit(qint64 pid, const char* name, quint64 inode, bool listed)
{
    // A process seen before as no instance is passed over without a read, unless it is one
    // Tovali started or a lock names it: its executable can only have become an app's program by
    // an exec, which the program's watch reports.
    const auto adopted = t.m_adopted.constFind(pid);
    const QList<Lock> named = locks.value(pid);
    const bool namedOrAdopted = adopted != t.m_adopted.cend() || !named.isEmpty();
    if (const auto k = previous.constFind(pid); k != previous.cend() && !namedOrAdopted &&
                                                k->inode == inode &&
                                                (!k->ours || !exeApps.contains(k->exe))) {
        t.m_known.insert(pid, *k);
        return;
    }
    // What could not be read is not remembered, so the next scan tries again.
    struct stat st;
    if (::fstatat(proc.get(), name, &st, 0) != 0) {
        t.m_incomplete = t.m_incomplete || errno != ENOENT;
        return;
    }
    if (st.st_uid != uid) {
        t.m_known.insert(pid, {inode, {}, false});
        return;
    }
    const Fd dir = openProcessAt(proc.get(), name);
    if (!dir.valid()) {
        t.m_incomplete = t.m_incomplete || errno != ENOENT;
        return;
    }
    Candidate c;
    c.exe = readExe(dir.get());
    t.m_known.insert(pid, {inode, c.exe, true});
    // Only the executable and the locks are looked at for most processes; the rest is read for
    // the few that may be instances.
    ProcessMatching::Facts facts;
    facts.adoptedApp = adopted != t.m_adopted.cend() ? appIndex.value(*adopted, -1) : -1;
    if (!c.exe.isEmpty())
        facts.byExe = exeApps.value(c.exe);
    for (const Lock& lock : named)
        facts.lockApps.append(lock.app);
    const bool mayBe = facts.adoptedApp >= 0 || !facts.byExe.isEmpty() || !named.isEmpty();
    if (mayBe && !listed && !leadsItsGroup(dir.get(), pid)) {
        t.m_known.remove(pid); // a thread of an app's process is never an instance
        return;
    }
    char state = '?';
    if (!mayBe || !readStat(dir.get(), c.ppid, state) || state == 'Z' || state == 'X')
        return;
    if (adopted != t.m_adopted.cend())
        liveAdopted.insert(pid);
    QByteArray cmdline;
    readAt(dir.get(), "cmdline", cmdline);
    c.process.pid = pid;
    c.process.arguments = splitCmdline(cmdline);
    c.process.executable = QFile::decodeName(c.exe);
    facts.arguments = c.process.arguments;
    const ProcessMatching::Verdict verdict = ProcessMatching::judge(
        facts, apps, [&](qsizetype l) { return t.m_singletons.holds(dir.get(), named[l].links); });
    if (verdict.app < 0)
        return;
    c.app = verdict.app;
    if (verdict.lock >= 0) {
        c.process.lockedDataDir = named[verdict.lock].links.dir;
        c.lockHolder = true;
    }
    candidateIndex.insert(pid, candidates.size());
    candidates.append(c);
}

void ProcProcessTable::Scan::lookUp(qint64 sinceLast, qint64 lastPid)
{
    const auto visitByPid = [&](qint64 pid, quint64 inode) {
        visit(pid, QByteArray::number(pid).constData(), inode, false);
    };
    // A pid handed out since is a new process whatever the last scan saw under it.
    for (qint64 pid = sinceLast + 1; pid <= lastPid; ++pid)
        previous.remove(pid);
    for (auto it = previous.cbegin(); it != previous.cend(); ++it)
        visitByPid(it.key(), it->inode);
    const auto handedOutSince = [&](qint64 pid) { return pid > sinceLast && pid <= lastPid; };
    for (auto it = t.m_adopted.cbegin(); it != t.m_adopted.cend(); ++it) {
        if (!previous.contains(it.key()) && !handedOutSince(it.key()))
            visitByPid(it.key(), 0);
    }
    for (auto it = locks.cbegin(); it != locks.cend(); ++it) {
        if (!previous.contains(it.key()) && !t.m_adopted.contains(it.key()) &&
            !handedOutSince(it.key()))
            visitByPid(it.key(), 0);
    }
    for (qint64 pid = sinceLast + 1; pid <= lastPid; ++pid)
        visitByPid(pid, 0);
}

void ProcProcessTable::Scan::listAll()
{
    // The listing takes the descriptor over; the scan's own stays open for the visits.
    DIR* listing = ::fdopendir(::dup(proc.get()));
    while (const dirent* entry = listing ? ::readdir(listing) : nullptr) {
        const char* name = entry->d_name;
        if (name[0] < '1' || name[0] > '9')
            continue;
        visit(std::strtoll(name, nullptr, 10), name, quint64(entry->d_ino), true);
    }
    if (listing)
        ::closedir(listing);
}

QList<QList<RunningProcess>> ProcProcessTable::Scan::result()
{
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
            ProcessMatching::mayLearn(c.exe, ownFolders[c.app]))
            t.m_seenExes[apps[c.app].id].insert(c.exe);
        result[c.app].append(c.process);
    }
    for (auto& list : result)
        std::sort(list.begin(), list.end(),
                  [](const RunningProcess& a, const RunningProcess& b) { return a.pid < b.pid; });
    return result;
}

ProcProcessTable::ProcProcessTable(QString procRoot) : m_procRoot(std::move(procRoot)) {}

ProcProcessTable::~ProcProcessTable() = default;

Fd ProcProcessTable::openProcess(qint64 pid) const
{
    const QByteArray path = QFile::encodeName(QStringLiteral("%1/%2").arg(m_procRoot).arg(pid));
    return openProcessAt(AT_FDCWD, path.constData());
}

bool ProcProcessTable::programsUntouched(const QSet<QByteArray>& programs)
{
    // Starting a program opens its file, and so does replacing it: any event at all means a
    // process passed over may now run one of them. The watches are then made afresh, since a
    // replaced file is a new file.
    bool untouched = m_programWatch.valid();
    if (m_programWatch.valid()) {
        char events[4096];
        for (;;) {
            const ssize_t n = ::read(m_programWatch.get(), events, sizeof events);
            if (n > 0)
                untouched = false;
            else if (!(n < 0 && errno == EINTR))
                break;
        }
    }
    if (!untouched) {
        m_programWatch.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        m_watched.clear();
        if (!m_programWatch.valid())
            return false;
    }
    for (const QByteArray& program : programs) {
        if (m_watched.contains(program))
            continue;
        if (::inotify_add_watch(m_programWatch.get(), program.constData(),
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
    Scan scan(*this, apps);
    m_singletons.beginScan(scan.proc.get(), scan.socketPaths);

    // Pids are handed out in rising order until they wrap, so the processes made since the last
    // scan are those between the pid it saw handed out last and the one handed out last now.
    // While they are few, they are looked up by number, beside the processes of the last scan
    // (those that ended drop out) and those that may be instances; the whole of /proc is
    // listed otherwise, after a wrap, and every so often to forget processes that ended.
    const qint64 lastPid = scan.proc.valid() ? newestPid(scan.proc.get()) : 0;
    const bool fewNew = !scan.previous.isEmpty() && !m_incomplete && lastPid > 0 && m_lastPid > 0 &&
                        lastPid >= m_lastPid && lastPid - m_lastPid <= kMostLookedUp &&
                        ++m_scansUnlisted < kScansBetweenListings;
    const qint64 sinceLast = m_lastPid;
    m_lastPid = lastPid;
    m_incomplete = false;
    if (scan.proc.valid() && fewNew) {
        scan.lookUp(sinceLast, lastPid);
    } else if (scan.proc.valid()) {
        m_scansUnlisted = 0;
        scan.listAll();
    }

    m_singletons.endScan();

    // Pids Tovali started are kept while they live.
    for (auto it = m_adopted.begin(); it != m_adopted.end();) {
        if (scan.liveAdopted.contains(it.key()) || isAlive(it.key()))
            ++it;
        else
            it = m_adopted.erase(it);
    }
    return scan.result();
}

bool ProcProcessTable::mayBeInstance(qint64 pid, const QList<AppSpec>& apps)
{
    if (m_adopted.contains(pid))
        return true;
    const Fd dir = openProcess(pid);
    if (!dir.valid())
        return false;
    const QByteArray exe = readExe(dir.get());
    if (exe.isEmpty())
        return false;
    return std::any_of(apps.begin(), apps.end(), [&](const AppSpec& app) {
        return (!app.program.isEmpty() && resolvedProgram(app.program) == exe) ||
               m_seenExes.value(app.id).contains(exe);
    });
}

std::optional<QStringList> ProcProcessTable::arguments(qint64 pid)
{
    const Fd dir = openProcess(pid);
    QByteArray cmdline;
    if (!dir.valid() || !readAt(dir.get(), "cmdline", cmdline))
        return std::nullopt;
    return splitCmdline(cmdline);
}

bool ProcProcessTable::isAlive(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM))
        return false;
    // A zombie has ended; only its parent has not collected it yet.
    const Fd dir = openProcess(pid);
    if (!dir.valid())
        return true;
    qint64 ppid = 0;
    char state = '?';
    return !readStat(dir.get(), ppid, state) || (state != 'Z' && state != 'X');
}

bool ProcProcessTable::terminate(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), SIGTERM) == 0;
}

StartResult ProcProcessTable::start(const StartRequest& request)
{
    return startDetached(request);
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
