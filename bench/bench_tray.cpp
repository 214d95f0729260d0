// Measures what the running application costs. Its memory (the proportional set size from
// /proc/PID/smaps_rollup) after start, after the panel and the switcher were opened and closed
// once, and after a long idle, each as a ratio to a minimal Qt Widgets tray program that has
// shown a ten-item menu once (bench/minimal_tray), measured the same way in the same run, one
// program at a time; and its CPU time (utime + stime from /proc/PID/stat) over the idle period,
// with 500 extra sleeping processes present throughout. Goals: private (written) memory at most
// 2.0 times the minimal program's after the panel was used, which other Qt programs on the
// machine cannot skew as they skew Pss; at most 0.02% of a core idle.
//
// Both run over a private home with 10 accounts and the stand-in app installed as Claude and
// ChatGPT, and a StatusNotifierWatcher stand-in on the bus, so both show their tray item the
// same way. Needs an X server with a window manager and a session bus of its own:
//   bash scripts/with-desktop.sh build/bench/bench_tray [--idle SECONDS]
// The full run idles for two minutes; a shorter --idle gives a quick, rougher run.
#include "core/Paths.h"
#include "core/Profile.h"
#include "core/ProfileFile.h"

#include "TrayWatcherStandin.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovali;

namespace {

// The watcher stand-in, also telling that a tray host is present: Qt's own tray icon uses the
// StatusNotifierItem only when a host is, as Tovali's item does whenever a watcher is.
class HostedWatcher final : public TrayWatcherStandin {
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/>"
            "</method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg type=\"s\" direction=\"in\"/>"
            "</method>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "</interface>");
    }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override
    {
        if (m.interface() != QLatin1String("org.freedesktop.DBus.Properties"))
            return TrayWatcherStandin::handleMessage(m, connection);
        const QVariantMap all{{QStringLiteral("IsStatusNotifierHostRegistered"), true},
                              {QStringLiteral("ProtocolVersion"), 0},
                              {QStringLiteral("RegisteredStatusNotifierItems"), registered}};
        QDBusConnection c = connection;
        if (m.member() == QLatin1String("GetAll")) {
            c.send(m.createReply(QVariant::fromValue(all)));
        } else if (m.member() == QLatin1String("Get") &&
                   all.contains(m.arguments().value(1).toString())) {
            c.send(m.createReply(
                QVariant::fromValue(QDBusVariant(all.value(m.arguments().value(1).toString())))));
        } else {
            c.send(m.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                      QStringLiteral("not served")));
        }
        return true;
    }
};

void wait(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        ::usleep(20000);
    }
    return true;
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(1 << 20) : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// A process's memory in KiB: its proportional set size, and the pages it wrote itself (its heap
// and data; Private_Dirty). Pss also counts a share of every library page, which moves with
// whatever else maps that library at the moment, and clean pages the kernel may drop from an
// idle process; written pages stay without swap, so they are shown beside.
struct Memory {
    double pss = 0;
    double own = 0;
};

std::optional<Memory> memory(qint64 pid)
{
    Memory m;
    bool found = false;
    for (const QByteArray& line :
         readFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid)).split('\n')) {
        const double kib = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble();
        if (line.startsWith("Pss:")) {
            m.pss = kib;
            found = true;
        } else if (line.startsWith("Private_Dirty:")) {
            m.own += kib;
        }
    }
    return found ? std::optional(m) : std::nullopt;
}

// Other processes that map Qt's core library now. Pss divides each shared page among all that map
// it, so while such a process runs the figures of both programs shrink, unevenly.
QStringList othersMappingQt(qint64 measured)
{
    QStringList others;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& pid :
         QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs)) {
        if (pid == self || pid == QString::number(measured))
            continue;
        if (readFile(QStringLiteral("/proc/%1/maps").arg(pid)).contains("libQt6Core.so"))
            others.append(pid);
    }
    return others;
}

// utime + stime in clock ticks, or -1.
qint64 cpuTicks(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    // Fields from the third (state) on; utime and stime are the 14th and 15th.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// Mapped windows of the process, through xdotool (a separate X client).
int visibleWindows(qint64 pid)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--pid"), QString::number(pid)});
    p.waitForFinished();
    return int(p.readAllStandardOutput().split('\n').count() - 1);
}

void key(const QString& keys)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

// A private home: 10 accounts with their folders, the stand-in installed as both apps.
QProcessEnvironment makeHome(const QString& root, const QString& standin)
{
    const QString home = root + QStringLiteral("/home");
    const QString config = home + QStringLiteral("/.config");
    const QString data = home + QStringLiteral("/.local/share");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    // The system's own data stays visible (icon themes, fonts' settings), as in a real session.
    env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/share"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    Paths::resetForTesting();

    for (const AppKind kind : allAppKinds()) {
        const QString program = root + QStringLiteral("/bin/") + rawValue(kind) + "-app";
        QDir().mkpath(root + QStringLiteral("/bin"));
        if (!QFile::copy(standin, program))
            qFatal("cannot copy the stand-in from %s", qPrintable(standin));
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
        writeFile(data + QStringLiteral("/applications/") + desktopId(kind),
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=\"%2\" "
                                 "--app-name=%1 %U\n")
                      .arg(displayName(kind), program)
                      .toUtf8());
    }
    QList<Profile> profiles;
    for (int i = 0; i < 10; ++i) {
        const AppKind kind = i < 6 ? AppKind::claude : AppKind::chatgpt;
        const QString name = QStringLiteral("Account %1").arg(i + 1);
        const QString folder = displayName(kind) + QStringLiteral("-Account%1").arg(i + 1);
        profiles.append(Profile{QUuid::createUuid(), name, folder, kind});
        QDir().mkpath(config + u'/' + folder);
    }
    writeFile(Paths::storeFile(), ProfileFile::encode(profiles));
    return env;
}

struct Figures {
    std::optional<Memory> start, used, idle;
    QStringList sharers;  // other processes mapping Qt while a figure was taken
    double cpuShare = -1; // of one core, over the idle period
    qint64 ticks = 0;
    QStringList steps; // what opening the panel and the switcher came to
    bool registered = false;
};

// Runs one program through the same course: start, the panel and the switcher once, the idle.
Figures measure(const QString& program, const QProcessEnvironment& env, HostedWatcher& watcher,
                bool isTovali, double idleSeconds, double settleSeconds, const QString& smapsDir)
{
    Figures f;
    // With --smaps, a copy of the process's full memory map beside each figure, to see which
    // mappings the difference lies in.
    const auto keepMap = [&](qint64 pid, const char* when) {
        if (smapsDir.isEmpty())
            return;
        writeFile(QStringLiteral("%1/%2-%3.smaps")
                      .arg(smapsDir,
                           isTovali ? QStringLiteral("tovali") : QStringLiteral("minimal"),
                           QLatin1String(when)),
                  readFile(QStringLiteral("/proc/%1/smaps").arg(pid)));
    };
    const qsizetype before = watcher.registered.size();
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, {});
    if (!p.waitForStarted())
        qFatal("cannot start %s", qPrintable(program));
    const qint64 pid = p.processId();
    f.registered = waitFor([&] { return watcher.registered.size() > before; }, 20000);
    wait(settleSeconds);
    f.start = memory(pid);
    f.sharers += othersMappingQt(pid);
    keepMap(pid, "start");

    // The panel, asked for through the show request, closed with Escape; then the switcher on
    // its hot key. A step whose window never appears is one the program does not serve (yet).
    bool anyStep = false;
    const auto step = [&](const QString& name, const std::function<void()>& open) {
        open();
        if (!waitFor([&] { return visibleWindows(pid) > 0; }, 5000)) {
            f.steps.append(name + QStringLiteral(": n/a (no window appeared)"));
            return;
        }
        wait(0.5);
        key(QStringLiteral("Escape"));
        const bool closed = waitFor([&] { return visibleWindows(pid) == 0; }, 5000);
        f.steps.append(name + (closed ? QStringLiteral(": opened and closed")
                                      : QStringLiteral(": opened, still shown after Escape")));
        anyStep = true;
    };
    if (isTovali) {
        step(QStringLiteral("panel (tovali --show list, Escape)"), [&] {
            QProcess show;
            show.setProcessEnvironment(env);
            show.start(program, {QStringLiteral("--show"), QStringLiteral("list")});
            show.waitForFinished();
        });
        step(QStringLiteral("switcher (Ctrl+Alt+Space, Escape)"),
             [] { key(QStringLiteral("ctrl+alt+space")); });
    } else {
        // The same keys, which it ignores, so both see the same course.
        key(QStringLiteral("ctrl+alt+space"));
        key(QStringLiteral("Escape"));
        anyStep = true;
    }
    wait(settleSeconds);
    if (anyStep) {
        f.used = memory(pid);
        f.sharers += othersMappingQt(pid);
        keepMap(pid, "used");
    }

    const qint64 ticks0 = cpuTicks(pid);
    QElapsedTimer elapsed;
    elapsed.start();
    wait(idleSeconds);
    const qint64 ticks1 = cpuTicks(pid);
    const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
    f.idle = memory(pid);
    f.sharers += othersMappingQt(pid);
    keepMap(pid, "idle");
    if (ticks0 >= 0 && ticks1 >= 0) {
        f.ticks = ticks1 - ticks0;
        f.cpuShare = double(f.ticks) / double(::sysconf(_SC_CLK_TCK)) / seconds;
    }

    p.terminate();
    if (!p.waitForFinished(15000)) {
        p.kill();
        p.waitForFinished();
    }
    return f;
}

QString mib(const std::optional<Memory>& m, double Memory::*part)
{
    return m ? QString::number((*m).*part / 1024, 'f', 1) : QStringLiteral("n/a");
}

QString ratio(const std::optional<Memory>& a, const std::optional<Memory>& b, double Memory::*part)
{
    return a && b && (*b).*part > 0 ? QString::number((*a).*part / (*b).*part, 'f', 2)
                                    : QStringLiteral("n/a");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption idleOption(QStringLiteral("idle"),
                                        QStringLiteral("Seconds of idle (default 120)."),
                                        QStringLiteral("seconds"), QStringLiteral("120"));
    const QCommandLineOption settleOption(
        QStringLiteral("settle"), QStringLiteral("Seconds to settle after each step (default 3)."),
        QStringLiteral("seconds"), QStringLiteral("3"));
    const QCommandLineOption tovaliOption(QStringLiteral("tovali"),
                                          QStringLiteral("The tovali program to measure."),
                                          QStringLiteral("path"), QStringLiteral(TOVALI_BINARY));
    const QCommandLineOption smapsOption(
        QStringLiteral("smaps"),
        QStringLiteral("Keep each program's /proc/PID/smaps at every figure in this folder."),
        QStringLiteral("folder"));
    parser.addOptions({idleOption, settleOption, tovaliOption, smapsOption});
    parser.process(app);
    const double idleSeconds = parser.value(idleOption).toDouble();
    const double settleSeconds = parser.value(settleOption).toDouble();
    const QString tovali = parser.value(tovaliOption);
    const QString smapsDir = parser.value(smapsOption);

    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        std::fprintf(stderr, "needs an X server and a session bus: bash scripts/with-desktop.sh "
                             "build/bench/bench_tray\n");
        return 1;
    }

    QTemporaryDir root;
    const QProcessEnvironment env = makeHome(root.path(), QStringLiteral(STANDIN_BINARY));
    HostedWatcher watcher;
    if (!watcher.start()) {
        std::fprintf(stderr, "cannot own org.kde.StatusNotifierWatcher on this bus\n");
        return 1;
    }

    // 500 sleeping processes beside the desktop's own, there for both programs.
    QList<pid_t> sleepers;
    while (sleepers.size() < 500) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execlp("sleep", "sleep", "100000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid < 0)
            break;
        sleepers.append(pid);
    }
    const int processes =
        int(QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs).size());

    const Figures minimal = measure(QStringLiteral(MINIMAL_TRAY), env, watcher, false, idleSeconds,
                                    settleSeconds, smapsDir);
    const Figures real = measure(tovali, env, watcher, true, idleSeconds, settleSeconds, smapsDir);

    for (pid_t pid : sleepers)
        ::kill(pid, SIGKILL);
    for (pid_t pid : sleepers)
        ::waitpid(pid, nullptr, 0);

    std::printf("processes present %d (500 sleeping added); idle %.0f s\n", processes, idleSeconds);
    std::printf("tray item registered: minimal %s, tovali %s\n", minimal.registered ? "yes" : "no",
                real.registered ? "yes" : "no");
    for (const QString& s : real.steps)
        std::printf("tovali %s\n", qPrintable(s));
    std::printf("memory, MiB                   Pss: minimal  tovali  ratio     written: minimal  "
                "tovali  ratio\n");
    const auto row = [](const char* label, const std::optional<Memory>& a,
                        const std::optional<Memory>& b, const char* goal) {
        std::printf("  %-28s %11s %7s %6s %17s %7s %6s   %s\n", label,
                    qPrintable(mib(a, &Memory::pss)), qPrintable(mib(b, &Memory::pss)),
                    qPrintable(ratio(b, a, &Memory::pss)), qPrintable(mib(a, &Memory::own)),
                    qPrintable(mib(b, &Memory::own)), qPrintable(ratio(b, a, &Memory::own)), goal);
    };
    QStringList sharers = minimal.sharers + real.sharers;
    sharers.removeDuplicates();
    if (!sharers.isEmpty())
        std::printf("  NOT COMPARABLE: other processes mapped Qt while measuring (pids %s), so "
                    "the Pss figures below are shared with them\n",
                    qPrintable(sharers.join(u' ')));
    row("after start", minimal.start, real.start, "");
    row("after panel and switcher", minimal.used, real.used, "(goal: written ratio <= 2.00)");
    row("after idle", minimal.idle, real.idle, "");
    if (real.cpuShare >= 0)
        std::printf("idle CPU of tovali: %.3f%% of a core (%lld ticks in %.0f s; minimal "
                    "program %.3f%%)   (goal <= 0.020%%)\n",
                    real.cpuShare * 100, real.ticks, idleSeconds, minimal.cpuShare * 100);
    else
        std::printf("idle CPU of tovali: n/a (its /proc/PID/stat could not be read)\n");
    return 0;
}
