#include "TestEnv.h"
#include "unit/FakePlatform.h"

#include "app/SyncSchedule.h"
#include "core/IniDefaults.h"
#include "core/ProfileFile.h"
#include "core/ProfileStore.h"
#include "core/SessionFiles.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "launcher/Launcher.h"

#include <QSemaphore>
#include <QSignalSpy>

using namespace tovali;

namespace {

const QString kSession = "acct/org/local_new.json";

// Three Claude accounts A, B, C and a ChatGPT account G, both apps installed as a program on
// PATH, on a fake process table and clock; sharing as asked.
struct World {
    TestEnv env;
    FakeClock clock;
    FakeProcessTable processes;
    std::unique_ptr<IniDefaults> defaults;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ProfileStore> store;
    std::unique_ptr<Launcher> launcher;
    std::unique_ptr<SessionSync> sessions;
    std::unique_ptr<SyncRunner> passes;
    std::unique_ptr<SyncSchedule> schedule;
    // Asked before a folder is written, on the passes' thread: a test may hold a pass there.
    QSemaphore gate{1000};

    explicit World(bool sharing)
    {
        processes.clock = &clock;
        env.makeProgram("fakeapp");
        for (AppKind kind : allAppKinds())
            TestEnv::write(env.dataHome() + "/applications/" + desktopId(kind),
                           "[Desktop Entry]\nType=Application\nName=X\nExec=fakeapp\n");
        QList<Profile> accounts;
        for (const QString& name : QStringList{"A", "B", "C"})
            accounts.append({QUuid::createUuid(), name, "Claude-" + name, AppKind::claude});
        accounts.append({QUuid::createUuid(), "G", "ChatGPT-G", AppKind::chatgpt});
        TestEnv::write(Paths::storeFile(), ProfileFile::encode(accounts));
        for (const Profile& p : accounts)
            QDir().mkpath(p.dataFolder());
        defaults = std::make_unique<IniDefaults>(Paths::defaultsFile());
        settings = std::make_unique<Settings>(*defaults);
        settings->setShareSessions(sharing);
        store = std::make_unique<ProfileStore>(TestEnv::apps());
        launcher = std::make_unique<Launcher>(
            Launcher::Platform{&processes, &TestEnv::apps(), &clock, nullptr, nullptr});
        sessions = std::make_unique<SessionSync>(Paths::syncStateFile(), clock);
        passes = std::make_unique<SyncRunner>(
            *sessions, [this] { return SyncSchedule::scope(*store, *launcher); },
            [this](const SessionSync::Folder&) {
                gate.acquire();
                gate.release();
                return false;
            });
        schedule = std::make_unique<SyncSchedule>(*settings, *store, *launcher, *passes, clock);
    }
    ~World() { passes.reset(); }
    // Waits until no pass is in flight or asked for.
    void settle()
    {
        QTRY_VERIFY(!passes->busy());
        QCoreApplication::processEvents();
        QVERIFY(!passes->busy());
    }
    Profile account(const QString& name) const
    {
        for (const Profile& p : store->profiles())
            if (p.name == name)
                return p;
        return {};
    }
    QString session(const QString& name) const
    {
        return account(name).dataFolder() + "/claude-code-sessions/" + kSession;
    }
    // The accounts whose folder holds the new session, A (its source) left out.
    QString holders() const
    {
        QStringList names;
        for (const QString& name : QStringList{"B", "C", "G"})
            if (QFileInfo::exists(session(name)))
                names.append(name);
        return names.join(',');
    }
};

} // namespace

class TestSyncSchedule : public QObject {
    Q_OBJECT
private slots:
    void triggers_data();
    void triggers();
    void requestsMerge_data();
    void requestsMerge();
    void launchWaitsForPassInFlight();
};

void TestSyncSchedule::triggers_data()
{
    QTest::addColumn<bool>("sharing");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<int>("passes");      // passes the trigger ran
    QTest::addColumn<QString>("holders"); // who holds A's new session afterwards

    // clang-format off
    QTest::newRow("start-up pass") << true << "start" << 1 << "B,C";
    QTest::newRow("start-up pass, sharing off") << false << "start" << 0 << "";
    QTest::newRow("timer: not before 90 s") << true << "timer 89999" << 0 << "";
    QTest::newRow("timer: at 90 s") << true << "timer 90000" << 1 << "B,C";
    QTest::newRow("timer: every 90 s") << true << "timer 180000" << 2 << "B,C";
    QTest::newRow("timer, sharing off") << false << "timer 180000" << 0 << "";
    QTest::newRow("before a launch: that folder only") << true << "open C" << 1 << "C";
    QTest::newRow("before a ChatGPT launch: a pass, nothing written") << true << "open G" << 1 << "";
    QTest::newRow("before a launch, sharing off") << false << "open C" << 0 << "";
    QTest::newRow("a Claude instance quit") << true << "quit claude" << 1 << "B,C";
    QTest::newRow("a ChatGPT instance quit: no pass") << true << "quit chatgpt" << 0 << "";
    QTest::newRow("a Claude instance quit, sharing off") << false << "quit claude" << 0 << "";
    QTest::newRow("sharing turned on") << false << "share on" << 1 << "B,C";
    QTest::newRow("sharing turned off") << true << "share off" << 0 << "";
    QTest::newRow("sharing off and on again") << true << "share off on" << 1 << "B,C";
    QTest::newRow("a running folder is never written") << true << "running B; timer 90000" << 1 << "C";
    // clang-format on
}

void TestSyncSchedule::triggers()
{
    QFETCH(bool, sharing);
    QFETCH(QString, trigger);
    QFETCH(int, passes);
    QFETCH(QString, holders);
    World w(sharing);
    if (trigger.startsWith("running ")) {
        const Profile b = w.account("B");
        w.processes.add(desktopId(AppKind::claude), 77,
                        {"/app", "--user-data-dir=" + b.dataFolder()});
        trigger = trigger.section("; ", 1);
    }
    if (trigger != "start") {
        w.schedule->start(); // the start-up pass runs before the session below exists
        w.settle();
    }
    QVERIFY(
        !SessionFiles::writeWithTime(w.session("A"), "new", 1'700'000'000 * SessionFiles::kSecond));

    QSignalSpy ran(w.sessions.get(), &SessionSync::lastSyncChanged);
    const QStringList t = trigger.split(' ');
    if (t[0] == "start") {
        w.schedule->start();
    } else if (t[0] == "timer") {
        w.clock.advance(t[1].toLongLong());
    } else if (t[0] == "open") {
        w.launcher->open(w.account(t[1]));
    } else if (t[0] == "quit") {
        w.launcher->onInstanceQuit(*appKindFromRaw(t[1]));
    } else if (t[0] == "share") {
        for (const QString& value : t.mid(1))
            w.settings->setShareSessions(value == "on");
    } else {
        QFAIL(qPrintable("unknown trigger " + trigger));
    }
    w.settle();
    QCOMPARE(ran.size(), passes);
    QCOMPARE(w.holders(), holders);
    if (!sharing && passes == 0 && trigger != "share on")
        QVERIFY(!QFileInfo::exists(Paths::syncStateFile()));
}

void TestSyncSchedule::requestsMerge_data()
{
    QTest::addColumn<QString>("requests"); // targets of each, "*" for every folder
    QTest::addColumn<int>("passes");
    QTest::addColumn<QString>("holders");

    // The first request starts a pass, held until all are asked; the rest make one more.
    // clang-format off
    QTest::newRow("one") << "B" << 1 << "B";
    QTest::newRow("targets joined") << "C B C" << 2 << "B,C";
    QTest::newRow("one for every folder takes in the rest") << "C * B" << 2 << "B,C";
    QTest::newRow("every folder first") << "* B" << 2 << "B,C";
    // clang-format on
}

// Requests made while a pass is in flight become one next pass: the union of their targets,
// every folder when any names none. Each is told when a pass that covered it is published.
void TestSyncSchedule::requestsMerge()
{
    QFETCH(QString, requests);
    QFETCH(int, passes);
    QFETCH(QString, holders);
    World w(true);
    QVERIFY(
        !SessionFiles::writeWithTime(w.session("A"), "new", 1'700'000'000 * SessionFiles::kSecond));
    QSignalSpy ran(w.sessions.get(), &SessionSync::lastSyncChanged);
    w.gate.acquire(1000);
    int told = 0;
    for (const QString& target : requests.split(' ')) {
        std::optional<QSet<QString>> targets;
        if (target != "*")
            targets = QSet<QString>{w.account(target).instanceKey()};
        w.passes->request(targets, [&told] { ++told; });
    }
    QVERIFY(w.passes->busy());
    QCOMPARE(told, 0);
    w.gate.release(1000);
    w.settle();
    QCOMPARE(ran.size(), passes);
    QCOMPARE(told, int(requests.split(' ').size()));
    QCOMPARE(w.holders(), holders);
}

// A launch asked for while a pass is in flight starts only after a pass that includes its
// folder has ended; the interface's event loop runs meanwhile.
void TestSyncSchedule::launchWaitsForPassInFlight()
{
    World w(true);
    w.schedule->start();
    w.settle();
    QVERIFY(
        !SessionFiles::writeWithTime(w.session("A"), "new", 1'700'000'000 * SessionFiles::kSecond));
    QSignalSpy ran(w.sessions.get(), &SessionSync::lastSyncChanged);
    w.gate.acquire(1000);
    w.schedule->syncSessions(w.account("B"));
    w.launcher->open(w.account("C"));
    QVERIFY(w.launcher->isLaunching(w.account("C").instanceKey()));
    // Held for longer than a launch is normally held: still launching, nothing started.
    w.clock.advance(60'000);
    QCoreApplication::processEvents();
    QVERIFY(w.processes.started.isEmpty());
    QVERIFY(w.launcher->isLaunching(w.account("C").instanceKey()));
    int passesBeforeStart = -1;
    QObject::connect(w.launcher.get(), &Launcher::runningChanged, [&] {
        if (passesBeforeStart < 0)
            passesBeforeStart = int(ran.size());
    });
    w.gate.release(1000);
    QTRY_COMPARE(w.processes.started.size(), 1);
    w.settle();
    QCOMPARE(passesBeforeStart, 2);
    QCOMPARE(w.holders(), "B,C");
}

QTEST_GUILESS_MAIN(TestSyncSchedule)
#include "tst_syncschedule.moc"
