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
    std::unique_ptr<SyncSchedule> schedule;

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
        schedule = std::make_unique<SyncSchedule>(*settings, *store, *launcher, *sessions, clock);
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
    if (trigger != "start")
        w.schedule->start(); // the start-up pass runs before the session below exists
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
    QCOMPARE(ran.size(), passes);
    QCOMPARE(w.holders(), holders);
    if (!sharing && passes == 0 && trigger != "share on")
        QVERIFY(!QFileInfo::exists(Paths::syncStateFile()));
}

QTEST_GUILESS_MAIN(TestSyncSchedule)
#include "tst_syncschedule.moc"
