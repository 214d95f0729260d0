// The launcher against real stand-in processes, a real X server with a window manager and a
// private session bus.
#include "StandinWorld.h"

#include "LivePlatform.h"

using namespace tovali;

namespace {
constexpr int kWait = 15000;

// The lock is a symbolic link to "<host>-<pid>", which names no file.
bool hasLock(const QString& folder)
{
    return QFileInfo(folder + "/SingletonLock").isSymLink();
}

Profile account(const QString& folder, AppKind kind = AppKind::claude)
{
    return Profile{QUuid::createUuid(), folder,
                   folder.isEmpty() ? std::nullopt : std::optional(folder), kind};
}
} // namespace

class TestLauncherLive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void twoQuickOpensStartOne();
    void openRunningActivates();
    void handStartedAndHelpers();
    void launcherScript();
    void rewrittenTitle();
    void windowlessHandOver();
    void quitAndReopen();
    void missingApp();
    void literalArguments();
    void quitIsNoticed();
};

void TestLauncherLive::init()
{
    qInfo() << "start" << QTest::currentTestFunction();
}

void TestLauncherLive::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the X server of scripts/test.sh");
    QVERIFY(QFileInfo(StandinWorld::standin()).isExecutable());
}

void TestLauncherLive::twoQuickOpensStartOne()
{
    StandinWorld w;
    w.install("claude");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-Work");
    l.open(a);
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a.dataFolder() + "/Local State"), kWait);
    // Once its window is managed the instance can be brought to the front.
    QTRY_VERIFY_WITH_TIMEOUT(StandinWorld::windowsOf(l.running().value(a.instanceKey())) > 0,
                             kWait);
    const int starts = live.processes->starts;
    l.open(a); // now running: shown, not started
    QCOMPARE(live.processes->starts, starts);
    // A second start the app handed over to the first ends on its own.
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(a.dataFolder()), 1, kWait);
    QCOMPARE(l.frontKey(), a.instanceKey());
}

void TestLauncherLive::openRunningActivates()
{
    StandinWorld w;
    w.install("claude");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-A");
    const Profile b = account("Claude-B");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    if (!QTest::qWaitFor(
            [&] { return StandinWorld::windowsOf(l.running().value(a.instanceKey())) > 0; },
            kWait)) {
        QProcess p;
        p.start("xprop", {"-root"});
        p.waitForFinished();
        qWarning() << l.running() << w.processes() << p.readAll();
        QFAIL("no window");
    }
    l.open(b);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(b), kWait);
    const qint64 pidA = l.running().value(a.instanceKey());
    const qint64 pidB = l.running().value(b.instanceKey());
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::activePid(), pidB, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(l.frontKey().value_or(""), b.instanceKey(), kWait);

    l.open(a);
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::activePid(), pidA, kWait);
    QCOMPARE(l.frontKey(), a.instanceKey());
    QCOMPARE(w.instancesFor(a.dataFolder()), 1);

    // Activation made elsewhere (here: through the window manager) is followed too.
    const QStringList windowsB = StandinWorld::windowIds(pidB);
    QCOMPARE(windowsB.size(), 1);
    QCOMPARE(QProcess::execute("xdotool", {"windowactivate", windowsB.first()}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(l.frontKey().value_or(""), b.instanceKey(), kWait);
}

void TestLauncherLive::handStartedAndHelpers()
{
    StandinWorld w;
    const QString program = w.install("claude");
    w.startByHand(program, {"--app-name=Claude"});
    w.startByHand(program, {"--app-name=Claude", "--user-data-dir=" + w.root() + "/elsewhere"});
    LivePlatform live;
    Launcher l(live.platform());
    QTRY_COMPARE_WITH_TIMEOUT(l.running().size(), 2, kWait);
    // The default instance is listed under the default account's key.
    QVERIFY(l.isRunning(account("")));
    QVERIFY(l.running().contains(w.root() + "/elsewhere"));
    // Each instance has a helper; none of them is listed. A helper shows its parent's arguments
    // until it has executed, so the count is of helpers with their own.
    QTRY_COMPARE_WITH_TIMEOUT(w.helpers(), 2, kWait);
    QCOMPARE(w.processes().size(), 4);
    l.refresh();
    QCOMPARE(l.running().size(), 2);
    for (qint64 pid : l.running())
        QVERIFY(!w.processes().value(pid).join(' ').contains("--type="));
}

void TestLauncherLive::launcherScript()
{
    StandinWorld w;
    const QString script = w.installBehindScript("claude");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-Script");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a.dataFolder() + "/Local State"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.helpers(), 1, kWait); // the instance has settled
    l.refresh();
    QVERIFY(l.isRunning(a));
    // Started by hand through the same script, with no folder: found by its lock.
    w.startByHand(script, {"--app-name=Claude"});
    QTRY_VERIFY_WITH_TIMEOUT(hasLock(w.configHome() + "/Claude"), kWait);
    QTRY_VERIFY_WITH_TIMEOUT((l.refresh(), l.isRunning(account(""))), kWait);
    QCOMPARE(l.running().size(), 2);
}

void TestLauncherLive::rewrittenTitle()
{
    StandinWorld w;
    const QString program = w.install("claude", "--rewrite-title");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-Title");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(hasLock(a.dataFolder()), kWait);
    // Started by hand with a folder of its own, then its arguments become one word.
    w.startByHand(
        program, {"--app-name=Claude", "--rewrite-title", "--user-data-dir=" + w.root() + "/hand"});
    QTRY_VERIFY_WITH_TIMEOUT(hasLock(w.root() + "/hand"), kWait);
    // It takes the lock first and rewrites its title after.
    const auto oneWord = [&] {
        for (const QStringList& args : w.processes()) {
            if (args.first().contains("/hand") && !args.first().contains("--type="))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(oneWord(), kWait);
    // The hand-started one is not below the config folder, so its lock is not looked at: it is
    // known by its executable, which the lock of Tovali's own instance taught.
    QTRY_VERIFY_WITH_TIMEOUT((l.refresh(), l.isRunning(a)), kWait);
    QVERIFY(!l.running().contains(w.root() + "/hand"));
    const qint64 pid = l.running().value(a.instanceKey());
    QVERIFY(pid > 0);
}

void TestLauncherLive::windowlessHandOver()
{
    StandinWorld w;
    w.install("claude", "--windowless");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-Quiet");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    const qint64 pid = l.running().value(a.instanceKey());
    // It listens for hand-overs once it is up, and would have shown a window by then.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a.dataFolder() + "/SingletonSocket"), kWait);
    QCOMPARE(StandinWorld::windowsOf(pid), 0);
    l.open(a); // no window to activate: the app is started again and hands over
    QCOMPARE(live.processes->starts, 2);
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::windowsOf(pid), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(a.dataFolder()), 1, kWait); // the second one ends
    QCOMPARE(l.running().value(a.instanceKey()), pid);
}

void TestLauncherLive::quitAndReopen()
{
    StandinWorld w;
    w.install("claude");
    w.install("chatgpt");
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-A"), b = account("Claude-B");
    const Profile x = account("ChatGPT-X", AppKind::chatgpt);
    l.openAll({a, b, x});
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a) && l.isRunning(b) && l.isRunning(x), kWait);
    const qint64 xPid = l.running().value(x.instanceKey());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(*x.codexHome() + "/config.toml"), kWait);

    l.quit(a);
    QTRY_VERIFY_WITH_TIMEOUT(!l.isRunning(a), kWait);

    QStringList order;
    l.quitAll(AppKind::claude, {b, a}, [&] { order.append(l.running().keys().join(",")); });
    QVERIFY(l.busy());
    QTRY_VERIFY_WITH_TIMEOUT(!l.busy(), kWait);
    QCOMPARE(order, QStringList{x.instanceKey()}); // between ran while no Claude instance lived
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a) && l.isRunning(b), kWait);
    QCOMPARE(l.running().value(x.instanceKey()), xPid);

    const auto claudeStarts = [&] {
        QStringList starts;
        for (const QString& line : w.logLines()) {
            if (line.startsWith("start ") && !line.contains("ChatGPT"))
                starts.append(line.section('/', -1));
        }
        return starts;
    };
    // Opened in list order, then reopened in the order given.
    QTRY_COMPARE_WITH_TIMEOUT(claudeStarts(),
                              (QStringList{"Claude-A", "Claude-B", "Claude-B", "Claude-A"}), kWait);
}

void TestLauncherLive::missingApp()
{
    StandinWorld w;
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("Claude-None");
    l.open(a);
    QCOMPARE(l.lastError(), "Claude isn't installed. Get it from claude.ai/download.");
    QVERIFY(!QFileInfo::exists(a.dataFolder()));
}

void TestLauncherLive::literalArguments()
{
    StandinWorld w;
    const QString odd = "odd dir \"q\" $(touch pwned) `touch pwned2`";
    const QString program = w.install("chatgpt", {}, w.root() + "/" + odd);
    LivePlatform live;
    Launcher l(live.platform());
    const Profile a = account("ChatGPT-a b \"c\" $(touch pwned3) `id`", AppKind::chatgpt);
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(a.dataFolder() + "/Local State"), kWait);
    const QJsonArray argv = StandinWorld::localState(a.dataFolder()).value("argv").toArray();
    QCOMPARE(argv.size(), 3);
    QCOMPARE(argv.at(0).toString(), program);
    QCOMPARE(argv.at(1).toString(), "--app-name=ChatGPT");
    QCOMPARE(argv.at(2).toString(), "--user-data-dir=" + a.dataFolder());
    QVERIFY(QFileInfo::exists(*a.codexHome() + "/config.toml"));
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    QDirIterator it(w.root(), {"pwned*"}, QDir::Files, QDirIterator::Subdirectories);
    QVERIFY(!it.hasNext());
    QVERIFY(!QFileInfo::exists(QDir::currentPath() + "/pwned"));
}

void TestLauncherLive::quitIsNoticed()
{
    StandinWorld w;
    w.install("claude");
    LivePlatform live;
    Launcher l(live.platform());
    QList<AppKind> quit;
    l.onInstanceQuit = [&](AppKind k) { quit.append(k); };
    const Profile a = account("Claude-Q");
    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    ::kill(pid_t(l.running().value(a.instanceKey())), SIGTERM);
    QTRY_COMPARE_WITH_TIMEOUT(quit, QList<AppKind>{AppKind::claude}, kWait);
    QVERIFY(!l.isRunning(a));
    QCOMPARE(l.frontKey(), a.instanceKey());
    QVERIFY(!l.isFront(a));
}

QTEST_MAIN(TestLauncherLive)
#include "tst_launcher_live.moc"
