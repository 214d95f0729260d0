// `tovali --open ACCOUNT`: the real program, with and without a Tovali running, opening stand-in
// apps through their desktop entries.
#include "StandinWorld.h"

#include "core/ProfileFile.h"

#include <QDBusConnection>
#include <QProcess>

#include <csignal>

using namespace tovali;

class TestOpen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void unknownAccount_data();
    void unknownAccount();
    void startsTovaliThenHandsOver();

private:
    static QString binary() { return qEnvironmentVariable("TOVALI_BINARY"); }
    struct Outcome {
        int status = -1;
        QString err;
    };
    static Outcome run(const QStringList& args, const QString& startupId = {})
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove("QT_QPA_PLATFORM");
        if (!startupId.isEmpty())
            e.insert("DESKTOP_STARTUP_ID", startupId);
        p.setProcessEnvironment(e);
        p.start(binary(), args);
        // A guard against a hang, not a timing check.
        if (!p.waitForFinished(15000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromLocal8Bit(p.readAllStandardError())};
    }
};

void TestOpen::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !QDBusConnection::sessionBus().isConnected())
        QSKIP("needs the X server and the session bus of scripts/test.sh");
    QVERIFY2(QFileInfo(binary()).isExecutable(), "TOVALI_BINARY must name the built program");
}

void TestOpen::unknownAccount_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("no such name") << "Nobody";
    QTest::newRow("a name needing quoting") << "Jo's \"Side\" $HOME";
    QTest::newRow("an id of no account") << QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTest::newRow("part of a name") << "Wor";
}

// A name or id that is no account ends with status 1 and a line saying so; nothing is started,
// neither the app nor a Tovali.
void TestOpen::unknownAccount()
{
    QFETCH(QString, name);
    StandinWorld w;
    w.install("claude");
    const Profile work{QUuid::createUuid(), "Work", "Claude-Work", AppKind::claude};
    TestEnv::write(w.configHome() + "/Tovali/profiles.json", ProfileFile::encode({work}));
    const Outcome o = run({"--open", name});
    QCOMPARE(o.status, 1);
    QCOMPARE(o.err, "tovali: no account named " + name + "\n");
    QCOMPARE(w.processes().size(), 0);
    // The list is read, never written.
    QCOMPARE(TestEnv::read(w.configHome() + "/Tovali/profiles.json"), ProfileFile::encode({work}));
}

// Without a Tovali, --open becomes the tray application and opens the account, the desktop's
// startup id handed to the app; later --open calls hand over to it and end at once.
void TestOpen::startsTovaliThenHandsOver()
{
    StandinWorld w;
    w.install("claude");
    w.install("chatgpt");
    const Profile work{QUuid::createUuid(), "Work", "Claude-Work", AppKind::claude};
    const Profile quoted{QUuid::createUuid(), "Jo's \"Side\" $HOME", "Claude-Jo-s-Side-HOME",
                         AppKind::claude};
    const Profile code{QUuid::createUuid(), "Code", "ChatGPT-Code", AppKind::chatgpt};
    TestEnv::write(w.configHome() + "/Tovali/profiles.json",
                   ProfileFile::encode({work, quoted, code}));

    // Entries an earlier run left for an account since removed, and one of someone else's.
    const QString apps = w.dataHome() + "/applications/";
    TestEnv::write(apps + "live.tovali.account_deadbeef.desktop",
                   "[Desktop Entry]\nType=Application\nName=Claude (Gone)\nExec=tovali\n"
                   "X-Tovali-Account=deadbeef-0000-4000-8000-000000000000\n");
    TestEnv::write(apps + "live.tovali.account_cafebabe.desktop",
                   "[Desktop Entry]\nType=Application\nName=Not ours\nExec=other\n");

    QProcess tovali;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("QT_QPA_PLATFORM");
    e.insert("DESKTOP_STARTUP_ID", "menu-launch-1_TIME0");
    tovali.setProcessEnvironment(e);
    tovali.setProcessChannelMode(QProcess::ForwardedChannels);
    tovali.start(binary(), {"--open", "Work"});
    QVERIFY(tovali.waitForStarted());
    const auto stop = qScopeGuard([&] {
        if (tovali.state() != QProcess::NotRunning) {
            ::kill(pid_t(tovali.processId()), SIGTERM);
            tovali.waitForFinished(10000);
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(work.dataFolder()), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(w.logged("startup-id", work.dataFolder()),
                              QList<QStringList>{{"menu-launch-1_TIME0"}}, 15000);
    // It stays, as the tray application.
    QCOMPARE(tovali.state(), QProcess::Running);

    // Every account but the apps' default ones has its entry, starting this program; the entry
    // of the removed account is gone, the other one stays.
    const auto entryOf = [&](const Profile& p) {
        return apps + "live.tovali.account_" + p.id.toString(QUuid::Id128).left(8) + ".desktop";
    };
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(entryOf(code)), 15000);
    for (const Profile& p : {work, quoted, code}) {
        const QString text = QString::fromUtf8(TestEnv::read(entryOf(p)));
        QVERIFY2(text.contains("\nExec=" + QFileInfo(binary()).canonicalFilePath() + " --open " +
                               p.id.toString(QUuid::WithoutBraces) + "\n"),
                 qPrintable(text));
    }
    QVERIFY(!QFileInfo::exists(apps + "live.tovali.account_deadbeef.desktop"));
    QVERIFY(QFileInfo::exists(apps + "live.tovali.account_cafebabe.desktop"));
    QCOMPARE(QDir(apps).entryList({"live.tovali.account_*.desktop"}).size(), 4);

    // The account's window is under the account's class.
    const QString workClass = "live.tovali.account_" + work.id.toString(QUuid::Id128).left(8);
    const auto classOfWork = [&] {
        QString classes;
        for (qint64 pid : w.processes().keys()) {
            if (!w.processes().value(pid).contains("--user-data-dir=" + work.dataFolder()))
                continue;
            for (const QString& window : StandinWorld::windowIds(pid)) {
                QProcess p;
                p.start("xprop", {"-id", window, "WM_CLASS"});
                p.waitForFinished();
                classes += QString::fromUtf8(p.readAll());
            }
        }
        return classes.trimmed();
    };
    QTRY_COMPARE_WITH_TIMEOUT(
        classOfWork(), "WM_CLASS(STRING) = \"" + workClass + "\", \"" + workClass + "\"", 15000);

    // With Tovali running: by a name that needs quoting, by id, and by the name in other case.
    QCOMPARE(run({"--open", quoted.name}, "menu-launch-2_TIME0").status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(quoted.dataFolder()), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(w.logged("startup-id", quoted.dataFolder()),
                              QList<QStringList>{{"menu-launch-2_TIME0"}}, 15000);
    QCOMPARE(run({"--open", code.id.toString(QUuid::WithoutBraces)}).status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(code.dataFolder()), 1, 15000);
    const auto pidOf = [&](const Profile& account) {
        const QMap<qint64, QStringList> all = w.processes();
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it.value().contains("--user-data-dir=" + account.dataFolder()))
                return it.key();
        }
        return qint64(0);
    };
    // The newest window in front first, so that it cannot take the focus back later.
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::activePid(), pidOf(code), 15000);

    // An account that runs is brought to the front, not started twice.
    const int startsBefore = int(w.logged("start", work.dataFolder()).size());
    QCOMPARE(run({"--open", "WORK"}).status, 0);
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::activePid(), pidOf(work), 15000);
    QCOMPARE(w.instancesFor(work.dataFolder()), 1);
    QCOMPARE(int(w.logged("start", work.dataFolder()).size()), startsBefore);
    QCOMPARE(tovali.state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestOpen)
#include "tst_open.moc"
