#include "platform/linux/ProcProcessTable.h"
#include "platform/linux/LinuxPlatform.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tovali {

namespace {

// Reads a small /proc file relative to an open directory; empty on failure.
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
            out.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ::close(fd);
        return n == 0;
    }
}

QByteArray readExe(int dirFd)
{
    char buf[PATH_MAX];
    const ssize_t n = ::readlinkat(dirFd, "exe", buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    QByteArray exe(buf, n);
    // An executable replaced by an update still names the running program.
    if (exe.endsWith(" (deleted)"))
        exe.chop(10);
    return exe;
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

QByteArray hostName()
{
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return {};
    return QByteArray(buf);
}

// The pid a SingletonLock ("<hostname>-<pid>") names, when it is this machine's.
qint64 lockPid(const QString& dir, const QByteArray& host)
{
    const QByteArray path = QFile::encodeName(dir + QStringLiteral("/SingletonLock"));
    char buf[512];
    const ssize_t n = ::readlink(path.constData(), buf, sizeof buf - 1);
    if (n <= 0)
        return 0;
    const QByteArray target(buf, n);
    const qsizetype dash = target.lastIndexOf('-');
    if (dash <= 0 || target.left(dash) != host)
        return 0;
    bool ok = false;
    const qint64 pid = target.mid(dash + 1).toLongLong(&ok);
    return ok ? pid : 0;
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

QList<QList<RunningProcess>> ProcProcessTable::instances(const QList<AppSpec>& apps)
{
    struct Candidate {
        RunningProcess process;
        qsizetype app = -1;
        qint64 ppid = 0;
        QByteArray exe;
        bool locked = false;
    };

    // Who may be an instance of which app, before anything is read from /proc.
    QHash<QByteArray, qsizetype> exeApp;
    QHash<QString, qsizetype> appIndex;
    for (qsizetype a = 0; a < apps.size(); ++a) {
        appIndex.insert(apps[a].id, a);
        if (!apps[a].program.isEmpty()) {
            char resolved[PATH_MAX];
            const QByteArray program = QFile::encodeName(apps[a].program);
            exeApp.insert(
                ::realpath(program.constData(), resolved) ? QByteArray(resolved) : program, a);
        }
        for (const QByteArray& exe : m_seenExes.value(apps[a].id))
            exeApp.insert(exe, a);
    }
    const QByteArray host = hostName();
    QHash<qint64, QPair<qsizetype, QString>> locked; // pid -> (app, data folder)
    for (qsizetype a = 0; a < apps.size(); ++a) {
        for (const QString& dir : apps[a].lockDirs) {
            if (const qint64 pid = lockPid(dir, host))
                locked.insert(pid, {a, dir});
        }
    }

    QList<Candidate> candidates;
    QHash<qint64, qsizetype> candidateIndex;
    QSet<qint64> liveAdopted;
    const uid_t uid = ::getuid();
    const int procFd =
        ::open(QFile::encodeName(m_procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd >= 0) {
        DIR* proc = ::fdopendir(procFd);
        while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
            const char* name = entry->d_name;
            if (name[0] < '1' || name[0] > '9')
                continue;
            const qint64 pid = std::strtoll(name, nullptr, 10);
            struct stat st;
            if (::fstatat(procFd, name, &st, 0) != 0 || st.st_uid != uid)
                continue;
            const int dirFd = ::openat(procFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dirFd < 0)
                continue;
            Candidate c;
            c.exe = readExe(dirFd);
            const auto adopted = m_adopted.constFind(pid);
            if (adopted != m_adopted.cend() && appIndex.contains(*adopted))
                c.app = appIndex.value(*adopted);
            else if (!c.exe.isEmpty() && exeApp.contains(c.exe))
                c.app = exeApp.value(c.exe);
            else if (locked.contains(pid))
                c.app = locked.value(pid).first;
            if (c.app >= 0) {
                char state = '?';
                QByteArray cmdline;
                if (readStat(dirFd, c.ppid, state) && state != 'Z' && state != 'X') {
                    readAt(dirFd, "cmdline", cmdline);
                    c.process.pid = pid;
                    c.process.arguments = splitCmdline(cmdline);
                    const auto lock = locked.constFind(pid);
                    if (lock != locked.cend() && lock->first == c.app) {
                        c.process.lockedDataDir = lock->second;
                        c.locked = true;
                    }
                    if (adopted != m_adopted.cend())
                        liveAdopted.insert(pid);
                    if (!isHelper(c.process.arguments)) {
                        candidateIndex.insert(pid, candidates.size());
                        candidates.append(c);
                    }
                }
            }
            ::close(dirFd);
        }
        if (proc)
            ::closedir(proc);
        else
            ::close(procFd);
    }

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
        // The process holding an app's lock runs the app's real executable: remember it, so
        // instances started by hand through the same binary are known too. A launcher script's
        // interpreter is never learnt this way, because the script holds no lock.
        if (c.locked && !c.exe.isEmpty())
            m_seenExes[apps[c.app].id].insert(c.exe);
        result[c.app].append(c.process);
    }
    for (auto& list : result)
        std::sort(list.begin(), list.end(),
                  [](const RunningProcess& a, const RunningProcess& b) { return a.pid < b.pid; });
    return result;
}

std::optional<QStringList> ProcProcessTable::arguments(qint64 pid)
{
    QFile file(QStringLiteral("%1/%2/cmdline").arg(m_procRoot).arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return splitCmdline(bytes);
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

    QList<QByteArray> envStore;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        const QByteArray name = entry.left(entry.indexOf('='));
        if (!request.environment.contains(QString::fromLocal8Bit(name)))
            envStore.append(entry);
    }
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it)
        envStore.append(it.key().toLocal8Bit() + '=' + it.value().toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {0, QString::fromLocal8Bit(std::strerror(errno))};

    // Two forks: the middle child starts a new session and exits at once, so the app is nobody's
    // child here, outlives Tovali and never lingers as a zombie.
    const pid_t middle = ::fork();
    if (middle < 0) {
        const int error = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return {0, QString::fromLocal8Bit(std::strerror(error))};
    }
    if (middle == 0) {
        ::setsid();
        const pid_t app = ::fork();
        if (app < 0) {
            const int error = errno;
            [[maybe_unused]] ssize_t n = ::write(fds[1], "E", 1);
            n = ::write(fds[1], &error, sizeof error);
            ::_exit(1);
        }
        if (app > 0) {
            [[maybe_unused]] ssize_t n = ::write(fds[1], "P", 1);
            n = ::write(fds[1], &app, sizeof app);
            ::_exit(0);
        }
        ::sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::execve(program.constData(), argv.data(), envp.data());
        const int error = errno;
        [[maybe_unused]] ssize_t n = ::write(fds[1], "E", 1);
        n = ::write(fds[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe closes when exec succeeds (close-on-exec) or carries the exec error.
    StartResult result;
    char tag = 0;
    while (::read(fds[0], &tag, 1) == 1) {
        if (tag == 'P') {
            pid_t app = 0;
            if (::read(fds[0], &app, sizeof app) == ssize_t(sizeof app))
                result.pid = app;
        } else if (tag == 'E') {
            int error = 0;
            if (::read(fds[0], &error, sizeof error) == ssize_t(sizeof error))
                result.error = QString::fromLocal8Bit(std::strerror(error));
            result.pid = 0;
        }
    }
    ::close(fds[0]);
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
