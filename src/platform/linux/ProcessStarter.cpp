#include "platform/linux/ProcessStarter.h"

#include "core/Fd.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/syslog.h>
#include <sys/wait.h>
#include <systemd/sd-journal.h>
#include <unistd.h>
#include <vector>

#if __has_include(<linux/close_range.h>)
#include <linux/close_range.h>
#endif

extern char** environ;

namespace tovali {

namespace {

// Moves a descriptor above the standard streams, so that setting up a child's 0, 1 and 2 never
// overwrites it (Tovali itself may have been started with a standard stream closed).
Fd aboveStdio(Fd fd)
{
    if (!fd.valid() || fd.get() > 2)
        return fd;
    return Fd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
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

StartResult failed(int error)
{
    return {0, QString::fromLocal8Bit(std::strerror(error))};
}

// The environment the app gets: Tovali's own, less what belonged to Tovali's own start, with the
// request's additions.
QList<QByteArray> environmentFor(const StartRequest& request)
{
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
    return envStore;
}

// The NULL-terminated pointer array exec takes, over strings that outlive it.
std::vector<char*> pointers(QList<QByteArray>& strings)
{
    std::vector<char*> list;
    for (QByteArray& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// The app's side after the second fork: its standard streams, a clean signal state, the exec.
// Only async-signal-safe calls; a failure goes to the pipe as an errno.
[[noreturn]] void execApp(const char* program, char* const* argv, char* const* envp, int input,
                          int output, int report)
{
    // The streams are connected before the exec, so its failure still reaches the pipe, which
    // stays open above them until the exec succeeds.
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0) {
        sendRecord(report, 'E', errno);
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
    ::execve(program, argv, envp);
    sendRecord(report, 'E', errno);
    ::_exit(127);
}

} // namespace

StartResult startDetached(const StartRequest& request)
{
    if (request.arguments.isEmpty() || request.program.isEmpty())
        return {0, QStringLiteral("no program to start")};

    // Everything the child needs is prepared before fork: after it, only async-signal-safe calls.
    const QByteArray program = QFile::encodeName(request.program);
    QList<QByteArray> argStore;
    for (const QString& a : request.arguments)
        argStore.append(a.toLocal8Bit());
    const std::vector<char*> argv = pointers(argStore);
    QList<QByteArray> envStore = environmentFor(request);
    const std::vector<char*> envp = pointers(envStore);

    // The app's own standard streams: nothing to read, and its output to the system log, else
    // nowhere. Never Tovali's own: a pipe Tovali writes to (a script reading its output) would
    // otherwise stay open for as long as the app runs.
    Fd input = aboveStdio(Fd(::open("/dev/null", O_RDWR | O_CLOEXEC)));
    const QByteArray logName =
        (request.logName.isEmpty() ? request.program.section(u'/', -1) : request.logName).toUtf8();
    Fd journal = aboveStdio(Fd(::sd_journal_stream_fd(logName.constData(), LOG_INFO, 0)));
    if (!input.valid())
        return failed(errno);
    const int output = journal.valid() ? journal.get() : input.get();

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return failed(errno);
    const Fd reading = aboveStdio(Fd(ends[0]));
    Fd writing = aboveStdio(Fd(ends[1]));

    // Two forks: the middle child starts a new session and exits at once, so the app is nobody's
    // child here, outlives Tovali and never lingers as a zombie.
    const pid_t middle = ::fork();
    if (middle < 0)
        return failed(errno);
    if (middle == 0) {
        ::setsid();
        const pid_t app = ::fork();
        if (app < 0) {
            sendRecord(writing.get(), 'E', errno);
            ::_exit(1);
        }
        if (app > 0) {
            sendRecord(writing.get(), 'P', int(app));
            ::_exit(0);
        }
        execApp(program.constData(), argv.data(), envp.data(), input.get(), output, writing.get());
    }
    // Only the children may hold the writing end, so the pipe ends when they are done; the
    // streams are theirs alone as well.
    writing.reset();
    journal.reset();
    input.reset();
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }

    // The pipe closes when exec succeeds (close-on-exec) or carries the exec error.
    StartResult result;
    int error = 0;
    StartRecord record;
    while (readRecord(reading.get(), record)) {
        if (record.tag == 'P')
            result.pid = record.value;
        else if (record.tag == 'E')
            error = record.value;
    }
    if (error != 0) {
        result.pid = 0;
        result.error = QString::fromLocal8Bit(std::strerror(error));
    }
    if (!result.ok() && result.error.isEmpty())
        result.error = QStringLiteral("the program could not be started");
    return result;
}

} // namespace tovali
