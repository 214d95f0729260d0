// Drives the real program through its command line.
#include "TestEnv.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <csignal>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

class ShowListener : public QObject {
    Q_OBJECT
public:
    QStringList pages;
public slots:
    void onShow(const QDBusMessage& m)
    {
        pages.append(m.arguments().isEmpty() ? QString("<none>")
                                             : m.arguments().first().toString());
    }
};

// The desktop's portal and notification server while they are still starting: they own their
// names and take every call, and answer none until told.
class SlowDesktopServices : public QDBusVirtualObject {
public:
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "slow-desktop-services");
    QList<QDBusMessage> held;

    bool start()
    {
        return bus.registerVirtualObject("/org/freedesktop/portal/desktop", this) &&
               bus.registerVirtualObject("/org/freedesktop/Notifications", this) &&
               bus.registerService("org.freedesktop.portal.Desktop") &&
               bus.registerService("org.freedesktop.Notifications");
    }
    ~SlowDesktopServices() override
    {
        answerAll();
        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterService("org.freedesktop.Notifications");
        bus.unregisterObject("/org/freedesktop/portal/desktop");
        bus.unregisterObject("/org/freedesktop/Notifications");
        QDBusConnection::disconnectFromBus("slow-desktop-services");
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override
    {
        m.setDelayedReply(true);
        held.append(m);
        return true;
    }
    // "interface.member" of every call taken so far.
    QStringList calls() const
    {
        QStringList names;
        for (const QDBusMessage& m : held)
            names.append(m.interface() + '.' + m.member());
        return names;
    }
    void answerAll()
    {
        for (const QDBusMessage& m : std::exchange(held, {}))
            bus.send(m.createErrorReply("org.freedesktop.DBus.Error.NotSupported", "not served"));
    }
};

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void answers_data();
    void answers();
    void helpNamesTheReadmeOptions();
    void passedOverSaid_data();
    void passedOverSaid();
    void showSignal_data();
    void showSignal();
    void showWithoutBus();
    void migrationBeforeOptions();
    void selfTestSync_data();
    void selfTestSync();
    void secondStartWithoutBus();
    void quitsCleanlyOnSignal_data();
    void quitsCleanlyOnSignal();
    void startWaitsOnNoDesktopService();

private:
    static QString binary() { return qEnvironmentVariable("TOVALI_BINARY"); }
    // Whether the process catches the signal rather than dying of it.
    static bool catches(qint64 pid, int signal)
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
        }
        return false;
    }
    // Whether some process holds a flock on the file, read from /proc/locks so that looking never
    // takes the lock from the program under test.
    static bool locked(const QString& path)
    {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return false;
        QFile locks("/proc/locks");
        if (!locks.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : locks.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 5 && fields[1] == "FLOCK" &&
                fields[5].endsWith(':' + QByteArray::number(qulonglong(st.st_ino))))
                return true;
        }
        return false;
    }
    // Whether the process holds a connection to the session bus.
    static bool onSessionBus(qint64 pid)
    {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        const QStringList names = bus->registeredServiceNames();
        return std::any_of(names.begin(), names.end(), [&](const QString& name) {
            return name.startsWith(':') && bus->servicePid(name).value() == pid;
        });
    }
    QProcessEnvironment environment(const TestEnv& env) const
    {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", env.home());
        e.insert("XDG_CONFIG_HOME", env.configHome());
        e.insert("XDG_DATA_HOME", env.dataHome());
        e.insert("XDG_DATA_DIRS", env.systemData());
        e.remove("QT_QPA_PLATFORM");
        return e;
    }
    struct Outcome {
        int status = -1;
        QString out;
        QString err;
    };
    Outcome runFor(const TestEnv& env, const QStringList& args, QProcessEnvironment e = {})
    {
        QProcess p;
        p.setProcessEnvironment(e.isEmpty() ? environment(env) : e);
        p.start(binary(), args);
        // A guard against a hang, not a timing check.
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardOutput()),
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
    int run(const TestEnv& env, const QStringList& args, QProcessEnvironment e = {})
    {
        return runFor(env, args, e).status;
    }
    // Every file and folder below the root, as paths relative to it.
    static QStringList tree(const QString& root)
    {
        QStringList found;
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(QDir(root).relativeFilePath(it.next()));
        found.sort();
        return found;
    }
};

void TestStartup::initTestCase()
{
    QVERIFY2(QFileInfo(binary()).isExecutable(), "TOVALI_BINARY must name the built program");
}

void TestStartup::answers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("firstLine");
    // clang-format off
    QTest::newRow("--version") << QStringList{"--version"} << "tovali " TOVALI_VERSION;
    QTest::newRow("-v") << QStringList{"-v"} << "tovali " TOVALI_VERSION;
    QTest::newRow("--help") << QStringList{"--help"} << "Usage: tovali [OPTION]";
    QTest::newRow("-h") << QStringList{"-h"} << "Usage: tovali [OPTION]";
    QTest::newRow("help wins over status and show") << QStringList{"--print-status", "--show", "add", "-h"} << "Usage: tovali [OPTION]";
    QTest::newRow("version wins over the sync test") << QStringList{"--selftest-sync", "-v"} << "tovali " TOVALI_VERSION;
    // clang-format on
}

// Asking what the program is answers on standard output and touches nothing: no migration of
// older data, no file, no signal; also with no home folder at all.
void TestStartup::answers()
{
    QFETCH(QStringList, args);
    QFETCH(QString, firstLine);
    TestEnv env;
    TestEnv::write(env.configHome() + "/Kelvane/session-sync.json", "{}");
    const QStringList before = tree(env.root());
    const Outcome o = runFor(env, args);
    QCOMPARE(o.status, 0);
    QCOMPARE(o.err, QString());
    QCOMPARE(o.out.section('\n', 0, 0), firstLine);
    QVERIFY(o.out.endsWith('\n'));
    const QStringList lines = o.out.split('\n');
    for (const QString& line : lines)
        QVERIFY2(line.size() <= 80, qPrintable(line)); // fits a terminal
    QCOMPARE(tree(env.root()), before);

    QProcessEnvironment homeless = environment(env);
    homeless.remove("HOME");
    homeless.remove("XDG_CONFIG_HOME");
    const Outcome without = runFor(env, args, homeless);
    QCOMPARE(without.status, 0);
    QCOMPARE(without.out, o.out);
}

// The help names every option of the README's command table, each on a line of its own that
// starts with it, and where the files the README lists live.
void TestStartup::helpNamesTheReadmeOptions()
{
    TestEnv env;
    const QString readme = QString::fromUtf8(TestEnv::read(TOVALI_SOURCE_DIR "/README.md"));
    const qsizetype tableAt = readme.indexOf("## Command line");
    QVERIFY(tableAt >= 0);
    const QString table =
        readme.mid(tableAt, readme.indexOf("\n\n", readme.indexOf("| option", tableAt)) - tableAt);
    QStringList options;
    static const QRegularExpression optionCell("^\\| `(--?[a-z-]+)");
    static const QRegularExpression alsoCell("`(-[a-z]|--[a-z-]+)[` ]");
    for (const QString& row : table.split('\n')) {
        const QRegularExpressionMatch m = optionCell.match(row);
        if (!m.hasMatch())
            continue;
        // The first cell may name a short form too ("`--help`, `-h`").
        const QString cell = row.section('|', 1, 1);
        for (auto it = alsoCell.globalMatch(cell); it.hasNext();)
            options.append(it.next().captured(1));
    }
    for (const char* option : {"--help", "-h", "--version", "-v", "--print-status",
                               "--selftest-sync", "--selftest-launch", "--snapshot", "--show"})
        QVERIFY2(options.contains(option), option);

    const Outcome o = runFor(env, {"--help"});
    QCOMPARE(o.status, 0);
    const QStringList lines = o.out.split('\n');
    for (const QString& option : options) {
        // The option column of a line: "-h, --help", "--snapshot DIR".
        const auto lists = [&](const QString& line) {
            const QString column = line.trimmed().section(QStringLiteral("  "), 0, 0);
            const QStringList forms = column.split(QStringLiteral(", "));
            return line.startsWith(' ') &&
                   std::any_of(forms.begin(), forms.end(), [&](const QString& form) {
                       return form.section(' ', 0, 0) == option;
                   });
        };
        QVERIFY2(std::count_if(lines.begin(), lines.end(), lists) == 1, qPrintable(option));
    }
    for (const char* file : {"profiles.json", "session-sync.json", "defaults.conf", "~/.codex-",
                             "autostart/live.tovali.desktop", "journalctl -t tovali"})
        QVERIFY2(o.out.contains(file), file);
}

void TestStartup::passedOverSaid_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("err");
    // clang-format off
    QTest::newRow("snapshot without folder") << QStringList{"--show", "x", "--snapshot"} << "tovali: --snapshot needs a folder after it; passed over\n";
    QTest::newRow("launch test without app") << QStringList{"--show", "x", "--selftest-launch"} << "tovali: --selftest-launch needs claude or chatgpt after it; passed over\n";
    QTest::newRow("launch test of no app") << QStringList{"--selftest-launch", "Claude", "--show", "x"} << "tovali: --selftest-launch takes claude or chatgpt, not \"Claude\"; passed over\n";
    QTest::newRow("show without page is silent") << QStringList{"--show"} << "";
    // clang-format on
}

// An option given without a usable value says so on standard error, then start-up goes on.
void TestStartup::passedOverSaid()
{
    QFETCH(QStringList, args);
    QFETCH(QString, err);
    TestEnv env;
    const Outcome o = runFor(env, args);
    QCOMPARE(o.status, 0);
    QCOMPARE(o.err, err);
    QCOMPARE(o.out, QString());
}

void TestStartup::showSignal_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("received");
    // clang-format off
    QTest::newRow("page") << QStringList{"--show", "settings"} << QStringList{"settings"};
    QTest::newRow("alone means list") << QStringList{"--show"} << QStringList{"list"};
    QTest::newRow("as typed") << QStringList{"--show", "Settings"} << QStringList{"Settings"};
    QTest::newRow("snapshot without folder falls through") << QStringList{"--show", "add", "--snapshot"} << QStringList{"add"};
    QTest::newRow("status wins, nothing sent") << QStringList{"--print-status", "--show", "add"} << QStringList{};
    // clang-format on
}

void TestStartup::showSignal()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, received);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        QSKIP("no session bus; scripts/test.sh provides one");
    TestEnv env;
    ShowListener listener;
    QVERIFY(bus.connect(QString(), "/live/tovali", "live.tovali", "show", &listener,
                        SLOT(onShow(QDBusMessage))));
    run(env, args);
    if (received.isEmpty()) {
        // A marker sent after the program ended arrives after anything it could have sent.
        QDBusMessage marker = QDBusMessage::createSignal("/live/tovali", "live.tovali", "show");
        marker << QString("marker");
        bus.send(marker);
        QTRY_COMPARE(listener.pages, QStringList{"marker"});
    } else {
        QCOMPARE(run(env, args), 0);
        QTRY_COMPARE(listener.pages, received + received);
    }
    bus.disconnect(QString(), "/live/tovali", "live.tovali", "show", &listener,
                   SLOT(onShow(QDBusMessage)));
}

void TestStartup::showWithoutBus()
{
    TestEnv env;
    QProcessEnvironment e = environment(env);
    e.remove("DBUS_SESSION_BUS_ADDRESS");
    e.insert("XDG_RUNTIME_DIR", env.root()); // holds no bus socket
    e.remove("DISPLAY");                     // nothing to autolaunch a bus for
    QCOMPARE(run(env, {"--show", "settings"}, e), 0);
}

void TestStartup::migrationBeforeOptions()
{
    TestEnv env;
    TestEnv::write(env.configHome() + "/Kelvane/session-sync.json",
                   "{\"seen\":{},\"tombstones\":{}}");
    TestEnv::write(env.configHome() + "/local.kelvane.app.conf",
                   "[General]\nshareSessions=false\n");
    QCOMPARE(run(env, {"--show", "nobody-listens"}), 0);
    QCOMPARE(TestEnv::read(env.configHome() + "/Tovali/session-sync.json"),
             "{\"seen\":{},\"tombstones\":{}}");
    const QByteArray defaults = TestEnv::read(env.configHome() + "/Tovali/defaults.conf");
    QVERIFY(defaults.contains("shareSessions=false"));
    QVERIFY(defaults.contains("migratedFromKelvane=true"));
}

void TestStartup::selfTestSync_data()
{
    QTest::addColumn<bool>("tmpdirExists"); // TMPDIR names a folder, or something missing

    QTest::newRow("TMPDIR a folder") << true;
    QTest::newRow("TMPDIR missing") << false;
}

void TestStartup::selfTestSync()
{
    QFETCH(bool, tmpdirExists);
    TestEnv env;
    const QString tmp = env.root() + "/tmp";
    if (tmpdirExists)
        QDir().mkpath(tmp);
    // Where a fixture is made, it is seen: in "/" never, in /tmp only when TMPDIR names nothing.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    const auto closeWatch = qScopeGuard([&] { ::close(watch); });
    const int atRoot = inotify_add_watch(watch, "/", IN_CREATE);
    QVERIFY(atRoot >= 0);
    QVERIFY(inotify_add_watch(watch, "/tmp", IN_CREATE) >= 0);

    QProcess p;
    QProcessEnvironment e = environment(env);
    e.insert("TMPDIR", tmp);
    p.setProcessEnvironment(e);
    // Options before it in the order do not apply; the ones after it never run.
    p.start(binary(), {"--selftest-launch", "Claude", "--selftest-sync", "--show", "x"});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             "PASS  newer copy wins (A gets B's newer session)\n"
             "PASS  missing session copied (B gets A's)\n"
             "PASS  running folder untouched\n"
             "PASS  scheduled tasks never copied\n"
             "PASS  deleted session not copied back\n"
             "PASS  deletion does not remove it elsewhere\n"
             "PASS  folder that was running gets sessions later\n"
             "PASS  session count\n");
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (tmpdirExists)
        QCOMPARE(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    else
        QVERIFY2(err.contains("Tovali: TMPDIR names " + tmp +
                              ", which is not a folder; the sync "
                              "self-test uses /tmp"),
                 qPrintable(err));
    // The real state file is not touched.
    QVERIFY(!QFileInfo::exists(env.configHome() + "/Tovali/session-sync.json"));

    QStringList inTmp;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            const QString name = QString::fromLocal8Bit(event->len ? event->name : "");
            if (name.startsWith("tovali-selftest-")) {
                QVERIFY2(event->wd != atRoot, qPrintable("a fixture was made at /" + name));
                inTmp.append(name);
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
    // Other tests may make fixtures in /tmp meanwhile; this run's is one of them, and gone.
    QVERIFY(tmpdirExists || !inTmp.isEmpty());
    for (const QString& name : inTmp)
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists("/tmp/" + name), 30000);
}

void TestStartup::secondStartWithoutBus()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("no X server; scripts/test.sh provides one");
    // Without a session bus the lock in the runtime folder keeps a second copy from starting.
    TestEnv env;
    QProcessEnvironment e = environment(env);
    e.remove("DBUS_SESSION_BUS_ADDRESS");
    e.insert("XDG_RUNTIME_DIR", env.root()); // holds no bus socket
    QProcess first;
    first.setProcessEnvironment(e);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(binary());
    QVERIFY(first.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(catches(first.processId(), SIGTERM), 15000);
    const QString lock = env.root() + "/live.tovali.lock";
    QTRY_VERIFY_WITH_TIMEOUT(locked(lock), 15000);
    QCOMPARE(run(env, {}, e), 0);
    QCOMPARE(first.state(), QProcess::Running);
    const qint64 pid = first.processId();
    QVERIFY(pid > 0);
    ::kill(pid_t(pid), SIGTERM);
    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 0);
    // The lock went with the process: a new copy starts and runs.
    QProcess again;
    again.setProcessEnvironment(e);
    again.start(binary());
    QVERIFY(again.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(locked(lock), 15000);
    QCOMPARE(run(env, {}, e), 0);
    QCOMPARE(again.state(), QProcess::Running);
    ::kill(pid_t(again.processId()), SIGTERM);
    QVERIFY(again.waitForFinished(10000));
}

void TestStartup::quitsCleanlyOnSignal_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("signal");
    // clang-format off
    QTest::newRow("SIGTERM") << QStringList{} << int(SIGTERM);
    QTest::newRow("SIGINT") << QStringList{} << int(SIGINT);
    QTest::newRow("bad launch-test mode starts the app") << QStringList{"--selftest-launch", "Claude"} << int(SIGTERM);
    // clang-format on
}

void TestStartup::quitsCleanlyOnSignal()
{
    QFETCH(QStringList, args);
    QFETCH(int, signal);
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected())
        QSKIP("no X server or session bus; scripts/test.sh provides them");
    TestEnv env;
    QProcess p;
    p.setProcessEnvironment(environment(env));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(binary(), args);
    QVERIFY(p.waitForStarted());
    // Up: the tray application catches the signal and has joined the session bus to hear show
    // requests. It keeps running: a tray application has no reason to end on its own.
    QTRY_VERIFY_WITH_TIMEOUT(catches(p.processId(), signal) && onSessionBus(p.processId()), 15000);
    const qint64 pid = p.processId();
    // A pid of 0 would signal this whole process group.
    QVERIFY(p.state() == QProcess::Running && pid > 0);
    ::kill(pid_t(pid), signal);
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

void TestStartup::startWaitsOnNoDesktopService()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected())
        QSKIP("no X server or session bus; scripts/test.sh provides them");
    SlowDesktopServices slow;
    QVERIFY(slow.start());
    TestEnv env;
    QProcessEnvironment e = environment(env);
    // A Wayland session with no compositor to be reached: the hot keys go through the portal
    // while the windows stay on this X server.
    e.insert("WAYLAND_DISPLAY", "tovali-test-no-compositor");
    QProcess p;
    p.setProcessEnvironment(e);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(binary(), QStringList{});
    QVERIFY(p.waitForStarted());
    // The portal has been asked for the colour scheme and for global shortcuts.
    QTRY_VERIFY_WITH_TIMEOUT(slow.calls().contains("org.freedesktop.portal.Settings.ReadOne") &&
                                 slow.calls().contains("org.freedesktop.DBus.Properties.Get"),
                             15000);
    // With every answer still outstanding, the start has run to its end: the running program
    // takes show requests and writes the layout report it is asked for.
    const QString report = env.configHome() + "/Tovali/debug-layout.txt";
    QProcess ask;
    ask.setProcessEnvironment(e);
    ask.start(binary(), {"--show", "dump"});
    QVERIFY(ask.waitForFinished(15000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 15000);
    QVERIFY(!slow.held.isEmpty());
    // The late answers (refusals) change nothing for a program that never waited on them.
    slow.answerAll();
    QFile::remove(report);
    ask.start(binary(), {"--show", "dump"});
    QVERIFY(ask.waitForFinished(15000));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 15000);
    p.terminate();
    QVERIFY(p.waitForFinished(10000));
    QCOMPARE(p.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
