// Measures Launcher::refresh() against `pgrep -f` scanning the same process table, with about
// 500 processes present, in one run. Prints the ratio; the goal is at most 0.5.
// Then measures what 100 activations of an unrelated window cost the launcher (another program
// taking the focus), beside one refresh: they should cost next to nothing.
#include "core/Paths.h"
#include "launcher/Launcher.h"
#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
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

// Reports activations the benchmark makes up; nothing is ever activated for real.
class ScriptedWindows final : public WindowSystem {
public:
    std::optional<qint64> frontmostPid() override { return std::nullopt; }
    Activation activate(qint64) override { return Activation::noWindows; }
    void bringToFront(qint64 pid) { emit activated(pid); }
};

// Both apps installed as desktop entries of a program in the private home, so every lookup of
// them reads real files.
void installApps(const QString& home)
{
    const QString program = home + "/bin/app";
    QDir().mkpath(home + "/bin");
    QFile script(program);
    if (script.open(QIODevice::WriteOnly))
        script.write("#!/bin/sh\nexit 0\n");
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    const QString apps = home + "/.local/share/applications/";
    QDir().mkpath(apps);
    for (const char* id : {"com.anthropic.claudefordesktop.desktop", "com.openai.codex.desktop"}) {
        QFile entry(apps + id);
        if (entry.open(QIODevice::WriteOnly))
            entry.write("[Desktop Entry]\nType=Application\nName=App\nExec=" + program.toUtf8() +
                        " %U\n");
    }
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
    installApps(home.path());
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

    // 100 activations of a window of an unrelated program (one of the sleeping children).
    ScriptedWindows windows;
    Launcher watching(
        Launcher::Platform{processes.get(), apps.get(), clock.get(), nullptr, &windows});
    const qint64 unrelated = children.isEmpty() ? qint64(getppid()) : qint64(children.first());
    QList<double> activations;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < 100; ++i) {
            windows.bringToFront(unrelated);
            QCoreApplication::processEvents(); // the launcher takes each one on a later turn
        }
        activations.append(double(t.nsecsElapsed()) / 1e6);
    }

    for (pid_t pid : children)
        kill(pid, SIGKILL);
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);

    std::printf(
        "processes %d\nrefresh       %8.3f ms   pgrep -f %8.3f ms   ratio %.2f (goal <= 0.5)\n",
        total, median(refresh), median(pgrep), median(refresh) / median(pgrep));
    std::printf("100 activations of an unrelated window %8.3f ms   (%.3f ms each; one refresh "
                "%.3f ms)\n",
                median(activations), median(activations) / 100, median(refresh));
    return 0;
}
