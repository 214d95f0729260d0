// Measures Launcher::refresh() against `pgrep -f` scanning the same process table, with about
// 500 processes present, in one run. Prints the ratio; the goal is at most 1.0.
#include "core/Paths.h"
#include "launcher/Launcher.h"
#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/linux/LinuxPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovali;

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // A private home, so the real user's apps and folders play no part.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_DATA_DIRS", "/usr/share");
    QDir().mkpath(home.path() + "/.config");
    Paths::resetForTesting();

    int existing = int(QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs).size());
    QList<pid_t> children;
    while (existing + children.size() < 500) {
        const pid_t pid = fork();
        if (pid == 0) {
            execlp("sleep", "sleep", "600", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            break;
        children.append(pid);
    }
    const int total = int(QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs).size());

    const auto processes = createProcessTable();
    const auto apps = createAppLocator();
    const auto clock = createClock();
    Launcher launcher(
        Launcher::Platform{processes.get(), apps.get(), clock.get(), nullptr, nullptr});
    QList<double> refresh, pgrep;
    for (int round = 0; round < 21; ++round) {
        QElapsedTimer t;
        t.start();
        launcher.refresh();
        refresh.append(double(t.nsecsElapsed()) / 1e6);

        // pgrep is timed from inside its own process (a shell's time would add the fork).
        QProcess p;
        p.start("bash", {"-c", "TIMEFORMAT=%R; time pgrep -f 'user-data-dir=' >/dev/null"});
        p.waitForFinished(-1);
        pgrep.append(QString::fromUtf8(p.readAllStandardError()).trimmed().toDouble() * 1000);
    }
    for (pid_t pid : children)
        kill(pid, SIGKILL);
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);

    std::printf(
        "processes %d\nrefresh       %8.3f ms   pgrep -f %8.3f ms   ratio %.2f (goal <= 1.0)\n",
        total, median(refresh), median(pgrep), median(refresh) / median(pgrep));
    return 0;
}
