/*
 * Drives a Launcher through whole scenarios on fake platform parts and checks what it started,
 * terminated, activated, announced and signalled. Each test builds a World, fills the fakes,
 * creates the launcher with make(), calls it and then reads what the fakes recorded. The
 * launcher's time moves by advancing the fake clock, and results that arrive through the event
 * loop need processEvents(). What is set up before make() is known to the launcher from its first
 * scan, while a process added later stays unseen until the next scan, so the order of these steps
 * is part of each case.
 */
#include "TestEnv.h"
#include "unit/FakePlatform.h"

#include "launcher/Launcher.h"

#include <QSignalSpy>

using namespace tovali;

namespace {
// These ids name the desktop entry files and also label the fake processes, so both uses have to
// stay the same for a running process to be matched to its installed app.
const QString kClaude = "com.anthropic.claudefordesktop.desktop";
const QString kChatGPT = "com.openai.codex.desktop";
} // namespace

// One launcher on fakes, with both apps installed as desktop entries of a program on PATH.
struct World {
    TestEnv env;
    FakeClock clock;
    FakeProcessTable processes;
    FakeWatcher watcher;
    FakeWindows windows;
    // Declared last, so it is destroyed first: it was given pointers to the fakes above.
    std::unique_ptr<Launcher> launcher;

    // With installed = false neither the program nor the entries exist, which is the state
    // missingApp() needs.
    explicit World(bool installed = true)
    {
        // The table and the launcher share one clock, so startedAt can be compared with
        // clock.nowMs().
        processes.clock = &clock;
        if (installed) {
            env.makeProgram("fakeapp");
            // launchSuccess() expects "X" and "fakeapp" back as the announced name and program, so
            // change them together. %U is a desktop entry placeholder for URLs, not a word meant
            // for the program.
            for (const QString& id : {kClaude, kChatGPT})
                TestEnv::write(env.dataHome() + "/applications/" + id,
                               "[Desktop Entry]\nType=Application\nName=X\nExec=fakeapp %U\n");
        }
    }
    // Call this after adding the processes and the front window that the launcher should find at
    // once. The World owns the launcher; the reference ends with it or with another make().
    Launcher& make()
    {
        launcher = std::make_unique<Launcher>(
            Launcher::Platform{&processes, &TestEnv::apps(), &clock, &watcher, &windows});
        return *launcher;
    }
    // The folder doubles as the display name, and an empty one gives a profile without a folder.
    // The id is new on each call, yet two accounts made for one folder mean the same instance,
    // because instances are matched by folder.
    Profile account(const QString& folder, AppKind kind = AppKind::claude) const
    {
        return Profile{QUuid::createUuid(), folder,
                       folder.isEmpty() ? std::nullopt : std::optional(folder), kind};
    }
    // For a named folder this is also the instance key, so it can be compared with frontKey() and
    // the keys of running().
    QString dir(const QString& folder) const { return env.configHome() + "/" + folder; }
    // Changes only the process table; an existing launcher learns of the process by refresh() or
    // another scan.
    void run(const QString& appId, qint64 pid, const QString& folder)
    {
        processes.add(appId, pid, {"/usr/bin/app", "--user-data-dir=" + dir(folder)});
    }
};

class TestLauncher : public QObject {
    Q_OBJECT
private slots:
    void pendingLaunch_data();
    void pendingLaunch();
    void laterProcessWins();
    void desktopStartupId();
    void unchangedRefreshPublishesNothing();
    void noteFront_data();
    void noteFront();
    void frontKeptAfterQuit();
    void openRunningShows_data();
    void openRunningShows();
    void missingApp();
    void launchFailure();
    void launchSuccess();
    void openAllSpacing();
    void quitAllWaits_data();
    void quitAllWaits();
    void quitAllDroppedWhileBusy();
    void quitAllOneKind();
    void terminationNotifies();
};

void TestLauncher::pendingLaunch_data()
{
    QTest::addColumn<qint64>("waitMs");
    QTest::addColumn<bool>("seenRunning");
    QTest::addColumn<int>("starts"); // after the second open
    // clang-format off
    QTest::newRow("19.9 s: still held") << qint64(19900) << false << 1;
    QTest::newRow("20 s: dropped") << qint64(20000) << false << 2;
    QTest::newRow("seen running: dropped at once, shown instead") << qint64(0) << true << 1;
    // clang-format on
}

void TestLauncher::pendingLaunch()
{
    QFETCH(qint64, waitMs);
    QFETCH(bool, seenRunning);
    QFETCH(int, starts);
    World w;
    Launcher& l = w.make();
    const Profile p = w.account("Claude-Work");
    // The start reports neither a process nor an error, so only the scan can see the instance.
    w.processes.silentStart = true;
    l.open(p);
    QCOMPARE(w.processes.started.size(), 1);
    w.clock.advance(waitMs);
    // This holds in each row, even at 20000 ms: the launch is still reported after the limit, and
    // it is the second open below that judges its age and starts again.
    QVERIFY(l.isLaunching(p.instanceKey()));
    if (seenRunning) {
        w.run(kClaude, 77, "Claude-Work");
        l.refresh();
        QVERIFY(!l.isLaunching(p.instanceKey()));
    }
    // A held launch swallows this call, a dropped one leads to a second start, and an instance
    // seen running as pid 77 gets its window activated, so the count of starts stays at 1.
    l.open(p);
    QCOMPARE(w.processes.started.size(), starts);
    QCOMPARE(w.windows.activatedPids.size(), seenRunning ? 1 : 0);
}

void TestLauncher::laterProcessWins()
{
    World w;
    w.run(kClaude, 30, "Claude-A");
    // The trailing slash is removed from the key, so both processes fall on one entry. The one
    // added later wins although its pid is lower: 20 replaces 30.
    w.run(kClaude, 20, "Claude-A/");
    Launcher& l = w.make();
    QCOMPARE(l.running().value(w.dir("Claude-A")), 20);
    QCOMPARE(l.running().size(), 1);
}

void TestLauncher::unchangedRefreshPublishesNothing()
{
    World w;
    w.run(kClaude, 30, "Claude-A");
    Launcher& l = w.make();
    // Created after make(), so the spy doesn't count anything published while the launcher was set
    // up.
    QSignalSpy spy(&l, &Launcher::runningChanged);
    l.refresh();
    QCOMPARE(spy.size(), 0);
    w.run(kChatGPT, 31, "ChatGPT-B");
    l.refresh();
    QCOMPARE(spy.size(), 1);
}

void TestLauncher::noteFront_data()
{
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("expected"); // folder of the expected front key, "" for none
    QTest::addColumn<int>("changes");
    QTest::addColumn<int>("scans"); // after the two activations
    // clang-format off
    QTest::newRow("known instance") << qint64(30) << "Claude-A" << 1 << 0;
    // The first activation finds pid 40 unknown but possible, scans once and learns its folder;
    // the second finds it known, which leaves the count at 1.
    QTest::newRow("started since the last scan") << qint64(40) << "Claude-B" << 1 << 1;
    // A fruitless scan isn't remembered, so each of the two activations scans again.
    QTest::newRow("app's executable, no instance") << qint64(50) << "" << 0 << 2;
    QTest::newRow("unrelated application: no scan") << qint64(99) << "" << 0 << 0;
    // clang-format on
}

void TestLauncher::noteFront()
{
    QFETCH(qint64, pid);
    QFETCH(QString, expected);
    QFETCH(int, changes);
    QFETCH(int, scans);
    World w;
    w.run(kClaude, 30, "Claude-A");
    Launcher& l = w.make();
    w.run(kClaude, 40, "Claude-B"); // not scanned yet
    // Pid 50 may belong to an app but is never put in the table, so no scan can turn it into an
    // instance. Pid 99 is in neither place.
    w.processes.possible = {40, 50};
    // Taken after make(), whose own scan must not count.
    const int scansBefore = w.processes.scans;
    QSignalSpy spy(&l, &Launcher::frontKeyChanged);
    w.windows.bringToFront(pid);
    QCoreApplication::processEvents();
    QCOMPARE(l.frontKey().value_or(""), expected.isEmpty() ? "" : w.dir(expected));
    QCOMPARE(spy.size(), changes);
    // The same instance again publishes nothing.
    w.windows.bringToFront(pid);
    QCoreApplication::processEvents();
    QCOMPARE(spy.size(), changes);
    QCOMPARE(w.processes.scans - scansBefore, scans);
}

void TestLauncher::frontKeptAfterQuit()
{
    World w;
    w.run(kClaude, 30, "Claude-A");
    // Set before make(), so the launcher takes it as the front instance without any activation
    // signal.
    w.windows.front = 30;
    Launcher& l = w.make();
    const Profile a = w.account("Claude-A");
    QVERIFY(l.isFront(a));
    l.quit(a);
    QCOMPARE(w.processes.terminated, QList<qint64>{30});
    l.refresh();
    // The key of the last front instance outlives the process, while isFront() also needs the
    // instance to be running. That is why the two disagree here.
    QCOMPARE(l.frontKey(), w.dir("Claude-A"));
    QVERIFY(!l.isRunning(a));
    QVERIFY(!l.isFront(a));
}

void TestLauncher::openRunningShows_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("handOvers");
    // clang-format off
    QTest::newRow("windows activated") << int(WindowSystem::Activation::activated) << 0;
    QTest::newRow("no window: hand-over start") << int(WindowSystem::Activation::noWindows) << 1;
    QTest::newRow("cannot activate (Wayland)") << int(WindowSystem::Activation::unsupported) << 1;
    // clang-format on
}

void TestLauncher::openRunningShows()
{
    QFETCH(int, answer);
    QFETCH(int, handOvers);
    World w;
    w.run(kChatGPT, 30, "ChatGPT-A");
    w.windows.answer = WindowSystem::Activation(answer);
    Launcher& l = w.make();
    const Profile a = w.account("ChatGPT-A", AppKind::chatgpt);
    l.open(a);
    // Activation is tried first in each row, and the front key is set whatever the answer was.
    QCOMPARE(w.windows.activatedPids, QList<qint64>{30});
    QCOMPARE(l.frontKey(), a.instanceKey());
    QCOMPARE(w.processes.started.size(), handOvers);
    if (handOvers) {
        // The hand-over repeats the account's own argument and environment.
        QCOMPARE(w.processes.started.first().arguments.last(),
                 "--user-data-dir=" + w.dir("ChatGPT-A"));
        // The suffix after "ChatGPT-" carries over: folder ChatGPT-A gives .codex-A.
        QCOMPARE(w.processes.started.first().environment.value("CODEX_HOME"),
                 w.env.home() + "/.codex-A");
    }
    // A hand-over start is not a pending launch, because the instance was already running.
    QVERIFY(!l.isLaunching(a.instanceKey()));
}

void TestLauncher::missingApp()
{
    World w(false);
    Launcher& l = w.make();
    bool hookCalled = false;
    // The hook receives the rest of the launch as a callback. Here it must not be reached, since
    // the app is looked up before the folder is created, the hook called or anything started.
    l.beforeLaunch = [&](const Profile&, const std::function<void()>& proceed) {
        hookCalled = true;
        proceed();
    };
    const Profile a = w.account("ChatGPT-Work", AppKind::chatgpt);
    l.open(a);
    QCOMPARE(l.lastError(), "ChatGPT isn't installed. Get it from chatgpt.com/download.");
    QVERIFY(!QFileInfo::exists(a.dataFolder()));
    QVERIFY(w.processes.started.isEmpty());
    QVERIFY(!hookCalled);
    // The second failure replaces the first message, and the kind decides the app name and the
    // download page.
    l.open(w.account("Claude-Work"));
    QCOMPARE(l.lastError(), "Claude isn't installed. Get it from claude.ai/download.");
}

void TestLauncher::launchFailure()
{
    World w;
    Launcher& l = w.make();
    w.processes.startError = "Permission denied";
    const Profile a = w.account("Claude-Work");
    l.open(a);
    // The failed start is reported through the event loop, so the error isn't there to check until
    // events have run.
    QCoreApplication::processEvents();
    QCOMPARE(l.lastError(), "Couldn't open Claude: Permission denied");
    QVERIFY(!l.isLaunching(a.instanceKey()));
    // The desktop was told of the start, and then that it failed.
    QCOMPARE(w.processes.started.first().startupId, "id1_TIME0");
    QCOMPARE(w.windows.cancelled, QStringList{"id1_TIME0"});
    // The user may try again at once; the error is cleared when they do.
    w.processes.startError.clear();
    // This only starts something because the failure removed the pending mark; otherwise the open
    // would be held back as in pendingLaunch(). The old error is gone before the outcome of the
    // new start is known.
    l.open(a);
    QCOMPARE(w.processes.started.size(), 2);
    QVERIFY(!l.lastError());
}

void TestLauncher::launchSuccess()
{
    World w;
    Launcher& l = w.make();
    QStringList order;
    // Records the state at the moment of the hook: the data folder already exists and the number
    // of starts is still 0.
    l.beforeLaunch = [&](const Profile& p, const std::function<void()>& proceed) {
        order.append(QFileInfo(p.dataFolder()).isDir() ? "folder, then hook"
                                                       : "hook before folder");
        order.append(QString::number(w.processes.started.size()));
        proceed();
    };
    const Profile a = w.account("ChatGPT-Work", AppKind::chatgpt);
    l.open(a, 4242);
    QCOMPARE(order, (QStringList{"folder, then hook", "0"}));
    // Announced to the desktop with the time of the key press or click, then started with the id.
    QCOMPARE(w.windows.announced.size(), 1);
    QCOMPARE(w.windows.announced.first().userTime, quint32(4242));
    QCOMPARE(w.windows.announced.first().name, "X");
    QCOMPARE(w.windows.announced.first().bin, "fakeapp");
    QCOMPARE(w.processes.started.first().startupId, "id1_TIME4242");
    // The log name is the entry id without its ".desktop" ending.
    QCOMPARE(w.processes.started.first().logName, "com.openai.codex");
    QVERIFY(w.windows.cancelled.isEmpty());
    QVERIFY(QFileInfo(*a.codexHome()).isDir());
    QVERIFY(l.isLaunching(a.instanceKey()));
    // A second open while the launch is on its way starts nothing.
    l.open(a);
    QCOMPARE(w.processes.started.size(), 1);
    // Until events run, the start is recorded but its pid isn't known, so the account counts as
    // launching. Afterwards it moves to running under pid 5000, becomes the front instance and is
    // watched for its end.
    QCoreApplication::processEvents();
    QCOMPARE(l.running().value(a.instanceKey()), 5000);
    QCOMPARE(l.frontKey(), a.instanceKey());
    QVERIFY(!l.isLaunching(a.instanceKey()));
    QVERIFY(w.watcher.watched.contains(5000));
}

// A start the desktop announced itself (tovali --open from a menu entry) hands its id to the new
// instance instead of one of Tovali's; every other outcome ends it, so no busy pointer is left.
void TestLauncher::desktopStartupId()
{
    World w;
    Launcher& l = w.make();
    const Profile a = w.account("Claude-Work");
    // An id passed in replaces the announcement, so the launcher makes none and the id reaches the
    // process unchanged.
    l.open(a, 0, "menu-1_TIME77");
    QVERIFY(w.windows.announced.isEmpty());
    QCOMPARE(w.processes.started.first().startupId, "menu-1_TIME77");
    QVERIFY(w.windows.cancelled.isEmpty());
    l.open(a, 0, "menu-2_TIME78"); // still on its way: nothing started
    QCOMPARE(w.processes.started.size(), 1);
    QCOMPARE(w.windows.cancelled, QStringList{"menu-2_TIME78"});

    World other;
    other.run(kChatGPT, 30, "ChatGPT-A");
    Launcher& running = other.make();
    running.open(other.account("ChatGPT-A", AppKind::chatgpt), 0, "menu-3_TIME79"); // shown
    QCOMPARE(other.windows.activatedPids, QList<qint64>{30});
    QCOMPARE(other.windows.cancelled, QStringList{"menu-3_TIME79"});
    QVERIFY(other.processes.started.isEmpty());
}

void TestLauncher::openAllSpacing()
{
    World w;
    Launcher& l = w.make();
    const qint64 t0 = w.clock.nowMs();
    // Each call keeps its own spacing of 1200 ms: A, B and C come at 0, 1200 and 2400, D and E at
    // 0 and 1200. Starts due at the same moment follow the order of the calls.
    l.openAll(
        {w.account("Claude-A"), w.account("Claude-B"), w.account("ChatGPT-C", AppKind::chatgpt)});
    l.openAll({w.account("Claude-D"), w.account("Claude-E")}); // interleaves, keeping its own order
    w.clock.advance(5000);
    QStringList seen;
    // Builds labels such as "Claude-B@1200" from the last part of the folder argument and the time
    // since the calls.
    for (qsizetype i = 0; i < w.processes.started.size(); ++i)
        seen.append(QStringLiteral("%1@%2")
                        .arg(w.processes.started[i].arguments.last().section('/', -1))
                        .arg(w.processes.startedAt[i] - t0));
    QCOMPARE(seen, (QStringList{"Claude-A@0", "Claude-D@0", "Claude-B@1200", "Claude-E@1200",
                                "ChatGPT-C@2400"}));
}

void TestLauncher::quitAllWaits_data()
{
    QTest::addColumn<bool>("stubborn");
    QTest::addColumn<qint64>("betweenAt"); // ms after the call
    // clang-format off
    QTest::newRow("quits at once") << false << qint64(0);
    QTest::newRow("ignores the request: 30 s limit") << true << qint64(30000);
    // clang-format on
}

void TestLauncher::quitAllWaits()
{
    QFETCH(bool, stubborn);
    QFETCH(qint64, betweenAt);
    World w;
    w.run(kClaude, 30, "Claude-A");
    w.run(kClaude, 31, "Claude-B");
    if (stubborn)
        w.processes.ignoresTerm.insert(31);
    Launcher& l = w.make();
    const qint64 t0 = w.clock.nowMs();
    qint64 calledAt = -1;
    l.quitAll(AppKind::claude, {w.account("Claude-A"), w.account("Claude-B")},
              [&] { calledAt = w.clock.nowMs() - t0; });
    QVERIFY(l.busy());
    QCOMPARE(w.processes.terminated, (QList<qint64>{30, 31}));
    // Stops 1 ms short of the limit: at 29999 the callback must not have run, and 301 ms more
    // reach 30300, which leaves it up to 300 ms of delay.
    w.clock.advance(betweenAt == 0 ? 0 : betweenAt - 1);
    if (betweenAt > 0) {
        QCOMPARE(calledAt, qint64(-1));
        w.clock.advance(301);
    }
    QVERIFY(calledAt >= betweenAt && calledAt <= betweenAt + 300);
    // One spacing step, enough for the second account to be opened.
    w.clock.advance(1200);
    QVERIFY(!l.busy());
    // Both are opened again in order; a B that outlived the limit is shown instead of started.
    QCOMPARE(w.processes.started.size(), stubborn ? 1 : 2);
    QCOMPARE(w.processes.started.first().arguments.last(), "--user-data-dir=" + w.dir("Claude-A"));
    // This is exact, unlike the range allowed for the callback: the first account is started at 0
    // or at 30000, so a delay in noticing the limit would fail here.
    QCOMPARE(w.processes.startedAt.first() - t0, betweenAt);
    QCOMPARE(w.windows.activatedPids, stubborn ? QList<qint64>{31} : QList<qint64>{});
}

void TestLauncher::quitAllDroppedWhileBusy()
{
    World w;
    w.run(kClaude, 30, "Claude-A");
    w.processes.ignoresTerm.insert(30);
    Launcher& l = w.make();
    int firstBetween = 0, secondBetween = 0;
    l.quitAll(std::nullopt, {}, [&] { ++firstBetween; });
    // Arrives while the first call still waits for pid 30, so all of it is dropped: no second
    // termination request, no callback and no start of Claude-B.
    l.quitAll(std::nullopt, {w.account("Claude-B")}, [&] { ++secondBetween; });
    QCOMPARE(w.processes.terminated, QList<qint64>{30});
    w.clock.advance(31000);
    QCOMPARE(firstBetween, 1);
    QCOMPARE(secondBetween, 0);
    QVERIFY(w.processes.started.isEmpty());
    QVERIFY(!l.busy());
}

void TestLauncher::quitAllOneKind()
{
    World w;
    w.run(kClaude, 30, "Claude-A");
    w.run(kChatGPT, 40, "ChatGPT-X");
    Launcher& l = w.make();
    bool between = false;
    l.quitAll(AppKind::chatgpt, {}, [&] { between = true; });
    // Runs what is already due without moving the time.
    w.clock.advance(0);
    QVERIFY(between);
    QCOMPARE(w.processes.terminated, QList<qint64>{40});
    QCOMPARE(l.running().keys(), QStringList{w.dir("Claude-A")});
}

void TestLauncher::terminationNotifies()
{
    World w;
    w.run(kChatGPT, 40, "ChatGPT-X");
    Launcher& l = w.make();
    QList<AppKind> quit;
    l.onInstanceQuit = [&](AppKind k) {
        quit.append(k);
        // A failing check leaves only this lambda, but the test is still recorded as failed.
        QVERIFY(l.running().isEmpty()); // refreshed before the hook runs
    };
    // The process has to be gone from the table before the signal, or the refresh would still find
    // it.
    w.processes.terminate(40);
    emit w.watcher.terminated(kChatGPT);
    // An id that belongs to neither app must not reach the hook, so the list below holds one
    // entry.
    emit w.watcher.terminated("org.example.other");
    QCoreApplication::processEvents();
    QCOMPARE(quit, QList<AppKind>{AppKind::chatgpt});
}

QTEST_GUILESS_MAIN(TestLauncher)
#include "tst_launcher.moc"
