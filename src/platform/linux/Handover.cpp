#include "platform/LogCategories.h"
#include "platform/linux/LinuxPlatform.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovali {

namespace {

// Names the run a successor waits for. Whoever sets it can only make a starting Tovali wait a
// little; it is removed at once, so the apps Tovali starts never see it.
constexpr char kPredecessor[] = "TOVALI_PREDECESSOR";
// Ending a run takes well under a second; one that hangs is not waited for beyond this.
constexpr int kWaitMs = 10000;

} // namespace

bool startSuccessor(const QString& program)
{
    QProcess successor;
    successor.setProgram(program);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kPredecessor), QString::number(QCoreApplication::applicationPid()));
    successor.setProcessEnvironment(env);
    return successor.startDetached();
}

void waitForPredecessor()
{
    const QByteArray value = qgetenv(kPredecessor);
    if (value.isNull())
        return;
    qunsetenv(kPredecessor);
    bool ok = false;
    const pid_t pid = pid_t(value.toLongLong(&ok));
    if (!ok || pid <= 1 || pid == ::getpid())
        return;
#ifdef SYS_pidfd_open
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        // The descriptor turns readable when the process has ended.
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, kWaitMs) < 0 && errno == EINTR) {
        }
        const bool ended = p.revents & POLLIN;
        ::close(fd);
        if (!ended)
            qCInfo(lcApp) << "the Tovali that was updated, process" << pid
                          << "has not ended yet; starting anyway";
        return;
    }
    if (errno == ESRCH)
        return; // gone already
#endif
    // A kernel without pidfds: look every tenth of a second.
    for (int waited = 0; waited < kWaitMs && ::kill(pid, 0) == 0; waited += 100)
        ::usleep(100 * 1000);
}

} // namespace tovali
