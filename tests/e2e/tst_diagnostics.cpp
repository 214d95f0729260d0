// --print-status and --selftest-launch, run as the real program against stand-in apps.
#include "StandinWorld.h"

#include "core/ProfileFile.h"

using namespace tovali;

// Each test builds its own world, runs the real program through run(), or start() and finish(),
// and checks what it printed and its exit code. Expected outputs are mostly compared whole, so a
// changed word or an extra line in a report fails here.
class TestDiagnostics : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void printStatus();
    void printStatusFirstRun();
    void printStatusEscapes();
    void selfTestLaunch();
    void selfTestLaunchSkips();
    void selfTestLaunchKeepsFoldersInUse_data();
    void selfTestLaunchKeepsFoldersInUse();
    void selfTestLaunchInPipeline();

private:
    static QString binary() { return qEnvironmentVariable("TOVALI_BINARY"); }
    struct Result {
        // Stays -1 when the run had to be killed, which tells a hang from an exit code the program
        // chose.
        int code = -1;
        QString out;
    };
    // Runs Tovali; through a shell pipeline into cat when piped, as a script reading its
    // output would.
    Result run(const StandinWorld& w, const QStringList& args, bool display = true,
               bool piped = false)
    {
        // The temporary process object lives to the end of this statement, so finish() has copied
        // the output before it is destroyed.
        return finish(*start(w, args, display, piped));
    }
    // Starts the program in the world and returns at once; finish() collects the outcome.
    std::unique_ptr<QProcess> start(const StandinWorld& w, const QStringList& args,
                                    bool display = true, bool piped = false)
    {
        auto p = std::make_unique<QProcess>();
        // The folders are set from w although TestEnv already exports them: with two worlds alive,
        // the inherited variables name the one built last, and a run for the other would look in
        // the wrong home.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", w.home());
        e.insert("XDG_CONFIG_HOME", w.configHome());
        e.insert("XDG_DATA_HOME", w.dataHome());
        e.insert("XDG_DATA_DIRS", w.systemData());
        e.insert("PATH", w.bin() + ":" + e.value("PATH"));
        // Without DISPLAY the run shows that the command needs no X server.
        if (!display)
            e.remove("DISPLAY");
        p->setProcessEnvironment(e);
        // Error output goes to the test's own, so warnings can't upset the exact comparisons of
        // standard output.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // bash takes the binary as $0 and the rest as "$@", so no argument needs quoting. The exit
        // code is then that of cat, not of Tovali, and the pipeline ends only once every process
        // holding its write end has closed it.
        if (piped)
            p->start("bash", QStringList{"-c", "\"$0\" \"$@\" | cat", binary()} + args);
        else
            p->start(binary(), args);
        return p;
    }
    static Result finish(QProcess& p)
    {
        // After a minute the process is killed and reaped, and the default Result, code -1 with no
        // output, reports the timeout.
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
    }
};

void TestDiagnostics::initTestCase()
{
    // Checked up front because copyStandin() calls qFatal() when it can't copy, which would abort
    // the whole test program instead of failing one test.
    QVERIFY(QFileInfo(binary()).isExecutable());
    QVERIFY(QFileInfo(StandinWorld::standin()).isExecutable());
}

void TestDiagnostics::printStatus()
{
    StandinWorld w;
    const QString claude = w.install("claude"); // ChatGPT is not installed: no default added
    // Pads the number to twelve digits, so id(3) ends in 000000000003.
    const auto id = [](int n) {
        return QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(n, 12, 10, QChar('0')));
    };
    // Stored order interleaves the kinds; the report numbers them in display order.
    TestEnv::write(w.configHome() + "/Tovali/profiles.json",
                   ProfileFile::encode({{id(1), "Work", "ChatGPT-Work", AppKind::chatgpt},
                                        {id(2), "Main", std::nullopt, AppKind::claude},
                                        {id(3), "Team", "Claude-Team", AppKind::claude},
                                        {id(4), "ChatGPT", std::nullopt, AppKind::chatgpt}}));
    // Started without a data folder argument, it locks the default Claude folder, which is the
    // folder of the account Main.
    const qint64 main = w.startByHand(claude, {"--app-name=Claude"});
    // No account has this folder, so it must show up as an untracked window. The slash at the end
    // is deliberate: the report is expected to print the folder without it.
    const qint64 stray =
        w.startByHand(claude, {"--app-name=Claude", "--user-data-dir=" + w.root() + "/stray/"});
    // Both locks must be there before the report is taken, or a pid could be missing from it.
    // isSymLink() sees a link even when its target doesn't exist, where exists() would follow it.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(w.root() + "/stray/SingletonLock").isSymLink() &&
                                 QFileInfo(w.configHome() + "/Claude/SingletonLock").isSymLink(),
                             15000);

    // The extra --show must not keep the report from being printed.
    const Result r = run(w, {"--print-status", "--show", "x"}, false);
    QCOMPARE(r.code, 0);
    const QString c = w.configHome();
    // Accounts without a folder name get the app's default folder, and for ChatGPT plain ~/.codex.
    // ChatGPT-Work leaves Work after its first eight characters, hence ~/.codex-Work.
    QCOMPARE(r.out, QStringLiteral(
                        "1. [Claude] Main | %1/Claude | pid %2\n"
                        "2. [Claude] Team | %1/Claude-Team | pid -\n"
                        "3. [ChatGPT] Work | %1/ChatGPT-Work | pid - | CODEX_HOME ~/.codex-Work\n"
                        "4. [ChatGPT] ChatGPT | %1/ChatGPT | pid - | CODEX_HOME ~/.codex\n"
                        "untracked window: %3/stray | pid %4\n")
                        .arg(c)
                        .arg(main)
                        .arg(w.root())
                        .arg(stray));
}

void TestDiagnostics::printStatusFirstRun()
{
    // The stored list is empty and no app is installed, yet the report is expected to list the
    // default account Main and, from the folder on disk, Team.
    StandinWorld w;
    TestEnv::write(w.configHome() + "/Tovali/profiles.json", "[]");
    QDir().mkpath(w.configHome() + "/Claude-Team");
    TestEnv::write(w.configHome() + "/Claude-Team/Local State", "{}");
    const Result r = run(w, {"--print-status"}, false);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("1. [Claude] Main | %1/Claude | pid -\n"
                                   "2. [Claude] Team | %1/Claude-Team | pid -\n")
                        .arg(w.configHome()));
}

void TestDiagnostics::printStatusEscapes()
{
    StandinWorld w;
    // The second name below is split into two literals because a hex escape takes in every hex
    // digit that follows: written in one piece, \xae would swallow the first e of exe.
    const QString claude = w.install("claude");
    // Names and folders from the profile file and a data folder from another process's
    // arguments, each trying to pass itself off as a line of the report.
    TestEnv::write(w.configHome() + "/Tovali/profiles.json",
                   ProfileFile::encode({{QUuid::createUuid(), "Evil\n2. [Claude] Fake | /x | pid 1",
                                         "Claude-Odd\nName", AppKind::claude},
                                        {QUuid::createUuid(),
                                         "Tab\there\\back\x07\xe2\x80\xae"
                                         "exe.txt",
                                         std::nullopt, AppKind::claude}}));
    const QString stray = w.root() + "/stray\nuntracked window: /forged | pid 1";
    // The arguments go to the process without a shell, so the line break in the folder reaches its
    // command line intact.
    const qint64 pid = w.startByHand(claude, {"--app-name=Claude", "--user-data-dir=" + stray});
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(stray + "/SingletonLock").isSymLink(), 15000);

    const Result r = run(w, {"--print-status"}, false);
    QCOMPARE(r.code, 0);
    // Line breaks, tabs, backslashes, the control character 07 and the direction override U+202E
    // come out as visible escapes. The separator " | " inside a name is left as it is; what counts
    // is that two accounts and one stray window give exactly three lines.
    QCOMPARE(r.out, QStringLiteral(
                        "1. [Claude] Evil\\n2. [Claude] Fake | /x | pid 1 | "
                        "%1/Claude-Odd\\nName | pid -\n"
                        "2. [Claude] Tab\\there\\\\back\\x07\\u202eexe.txt | %1/Claude | pid -\n"
                        "untracked window: %2/stray\\nuntracked window: /forged | "
                        "pid 1 | pid %3\n")
                        .arg(w.configHome(), w.root())
                        .arg(pid));
}

void TestDiagnostics::selfTestLaunch()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the X server of scripts/test.sh");
    // Each run waits nine seconds for its app to open before it looks; the two apps' runs go
    // side by side, each in a world of its own, so the test waits that long once.
    StandinWorld claude, chatgpt;
    // Holds its world by reference, so the worlds are declared before the array and outlive it.
    // mine is the pid of the instance that stands for the user's own.
    struct Run {
        StandinWorld& w;
        QString kind;
        QString expected;
        qint64 mine = 0;
        std::unique_ptr<QProcess> process = nullptr;
    };
    Run runs[] = {{claude, "claude",
                   "PASS  Claude opened a separate window for the account\n"
                   "PASS  existing Claude windows untouched\n"
                   "PASS  own data folder created\n"
                   "PASS  test window quit\n"
                   "PASS  test folders removed\n"},
                  {chatgpt, "chatgpt",
                   "PASS  ChatGPT opened a separate window for the account\n"
                   "PASS  existing ChatGPT windows untouched\n"
                   "PASS  own data folder created\n"
                   "PASS  Codex used its own home (~/.codex-KVSelftest)\n"
                   "PASS  new Codex home is signed out\n"
                   "PASS  test window quit\n"
                   "PASS  test folders removed\n"}};
    // Three passes keep the runs parallel: start the user's instances, start both self-tests, and
    // only then wait for results. Finishing one run inside the second loop would put the waits end
    // to end.
    for (Run& r : runs) {
        const QString program = r.w.install(r.kind);
        // An instance the user already runs must survive the test.
        r.mine = r.w.startByHand(program, {"--user-data-dir=" + r.w.root() + "/mine"});
    }
    for (Run& r : runs) {
        // The lock shows that the user's instance is up, so the self-test really has an existing
        // window to leave alone.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(r.w.root() + "/mine/SingletonLock").isSymLink(), 15000);
        r.process = start(r.w, {"--selftest-launch", r.kind});
    }
    for (Run& r : runs) {
        const Result result = finish(*r.process);
        QCOMPARE(result.out, r.expected);
        QCOMPARE(result.code, 0);
        // The same pid must still be alive; an instance that was quit and started again would not
        // pass.
        QVERIFY(r.w.processes().contains(r.mine));
        const QString folder = (r.kind == "claude" ? "Claude" : "ChatGPT") + QString("-KVSelftest");
        QVERIFY(!QFileInfo::exists(r.w.configHome() + "/" + folder));
        QVERIFY(!QFileInfo::exists(r.w.home() + "/.codex-KVSelftest"));
    }
}

void TestDiagnostics::selfTestLaunchSkips()
{
    StandinWorld w;
    // Nothing is installed in this world. A missing app counts as a skip with exit code 0, unlike
    // the refusal over folders in use, which exits with 1.
    const Result r = run(w, {"--selftest-launch", "chatgpt"}, false);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, "SKIP  ChatGPT is not installed\n");
}

void TestDiagnostics::selfTestLaunchKeepsFoldersInUse_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("onDisk");  // a file made before the test, "" for none
    QTest::addColumn<QString>("account"); // an account's folder name in the profile file, or ""
    QTest::addColumn<QString>("named");   // the folder the SKIP line names
    // "@" is the config folder, "~" the home folder.
    // clang-format off
    QTest::newRow("data folder on disk") << "claude" << "@/Claude-KVSelftest/Local State" << "" << "@/Claude-KVSelftest";
    // The slash at the end asks for a folder with nothing in it; being empty doesn't make it free
    // to remove.
    QTest::newRow("removed account's folder, empty") << "chatgpt" << "@/ChatGPT-KVSelftest/" << "" << "@/ChatGPT-KVSelftest";
    // Here the data folder is free, and the Codex home alone must stop the run.
    QTest::newRow("Codex home on disk") << "chatgpt" << "~/.codex-KVSelftest/auth.json" << "" << "~/.codex-KVSelftest";
    // Nothing is on disk; the profile file alone reserves the folder.
    QTest::newRow("an account's folder, not made yet") << "claude" << "" << "Claude-KVSelftest" << "@/Claude-KVSelftest";
    // ChatGPX differs from ChatGPT in one letter, so the data folders don't clash, but both names
    // leave KVSelftest after eight characters and so share one Codex home.
    QTest::newRow("another account's Codex home") << "chatgpt" << "" << "ChatGPX-KVSelftest" << "~/.codex-KVSelftest";
    // clang-format on
}

void TestDiagnostics::selfTestLaunchKeepsFoldersInUse()
{
    QFETCH(QString, kind);
    QFETCH(QString, onDisk);
    QFETCH(QString, account);
    QFETCH(QString, named);
    StandinWorld w;
    w.install(kind);
    // Takes its text by value because replace() changes it in place.
    const auto expand = [&](QString s) {
        return s.replace("@", w.configHome()).replace("~", w.home());
    };
    if (onDisk.endsWith('/'))
        QVERIFY(QDir().mkpath(expand(onDisk)));
    else if (!onDisk.isEmpty())
        TestEnv::write(expand(onDisk), "keep");
    if (!account.isEmpty()) {
        // A ChatGPT account's Codex home is named after its folder name past the eighth character.
        const AppKind app = kind == "claude" ? AppKind::claude : AppKind::chatgpt;
        TestEnv::write(w.configHome() + "/Tovali/profiles.json",
                       ProfileFile::encode({{QUuid::createUuid(), "Test", account, app}}));
    }
    // read() gives empty bytes for a missing file, so in rows without an account the comparison at
    // the end catches a profile list written by the run.
    const QByteArray profilesBefore = TestEnv::read(w.configHome() + "/Tovali/profiles.json");

    const Result r = run(w, {"--selftest-launch", kind});
    QCOMPARE(r.out,
             "SKIP  " + expand(named) + " is in use; the launch self-test would remove it\n");
    QCOMPARE(r.code, 1);
    // Nothing was started, made or removed.
    QVERIFY(w.ours().isEmpty());
    if (!onDisk.isEmpty() && !onDisk.endsWith('/'))
        QCOMPARE(TestEnv::read(expand(onDisk)), "keep");
    if (onDisk.endsWith('/'))
        QVERIFY(QFileInfo(expand(onDisk)).isDir());
    // The named folder exists afterwards only in the rows that made something on disk; for the two
    // account rows this shows that the refused run didn't create it.
    QCOMPARE(QFileInfo::exists(expand(named)), !onDisk.isEmpty());
    QCOMPARE(TestEnv::read(w.configHome() + "/Tovali/profiles.json"), profilesBefore);
}

void TestDiagnostics::selfTestLaunchInPipeline()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the X server of scripts/test.sh");
    StandinWorld w;
    // An app that talks on its standard streams and outlives the test's request to quit.
    w.install("claude", "--chatter --ignore-sigterm");
    // If the app had inherited the pipe, cat would never see its end while the app lives, and
    // finish() would give up with -1.
    const Result r = run(w, {"--selftest-launch", "claude"}, true, true);
    // The pipe ends when Tovali does, however long the app it started lives.
    QVERIFY2(r.code >= 0, "the pipeline did not end");
    QVERIFY2(r.out.startsWith("PASS  Claude opened a separate window for the account\n"),
             qPrintable(r.out));
    // The app ignores the request to quit, so this step has to be reported as failed.
    QVERIFY(r.out.contains("FAIL  test window quit\n"));
    QVERIFY2(!r.out.contains("chatter"), qPrintable(r.out));
    // The world's destructor ends it with SIGKILL, which it can't ignore.
    QVERIFY(!w.ours().isEmpty()); // still running
}

// The test program itself opens no window, so the tests that need no display can run without one.
QTEST_GUILESS_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
