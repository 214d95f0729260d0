/*
 * Checks the rules that connect processes, accounts and installed entries, without starting any
 * app. In one direction, raw command-line bytes become words, and the words, a lock or a default
 * give the folder that identifies a process. In the other, an account and an app entry give a
 * start request, and an entry alone gives the description by which its processes are recognised.
 * Except for lockFolders(), the tests read their cases from tables; rows may hold marks such as
 * "@" for paths that are known only once the test has its TestEnv, so the test body fills them in.
 */
#include "TestEnv.h"

#include "launcher/LaunchRules.h"
#include "platform/linux/LinuxPlatform.h"

using namespace tovali;

class TestLaunchRules : public QObject {
    Q_OBJECT
private slots:
    void userDataDir_data();
    void userDataDir();
    void cmdline_data();
    void cmdline();
    void processKey_data();
    void processKey();
    void request_data();
    void request();
    void appSpec_data();
    void appSpec();
    void lockFolders();
};

void TestLaunchRules::userDataDir_data()
{
    QTest::addColumn<QStringList>("args");
    // An absent option needs its own mark because an empty value is a valid result:
    // "--user-data-dir=" gives "", and the search stops there.
    QTest::addColumn<QString>("expected"); // "<none>" for absent

    // clang-format off
    QTest::newRow("equals form") << QStringList{"/app", "--user-data-dir=/a b/c"} << "/a b/c";
    // The bare form takes the following word as its value, so as the last word it yields nothing.
    QTest::newRow("bare option, then path") << QStringList{"/app", "--user-data-dir", "/x"} << "/x";
    QTest::newRow("bare option last") << QStringList{"/app", "--user-data-dir"} << "<none>";
    QTest::newRow("first match wins, even empty") << QStringList{"/app", "--user-data-dir=", "--user-data-dir=/y"} << "";
    QTest::newRow("other character after the name") << QStringList{"/app", "--user-data-dirx=/y"} << "<none>";
    QTest::newRow("program word counts too") << QStringList{"--user-data-dir=/p"} << "/p";
    QTest::newRow("nothing") << QStringList{"/app", "--flag"} << "<none>";
    QTest::newRow("empty list") << QStringList{} << "<none>";
    // The option must begin a word to be found here. Splitting such a title is left to
    // processKey(), which also knows the program to compare it with.
    QTest::newRow("rewritten title is one word") << QStringList{"/app --user-data-dir=/z"} << "<none>";
    // clang-format on
}

void TestLaunchRules::userDataDir()
{
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    QCOMPARE(LaunchRules::userDataDir(args).value_or("<none>"), expected);
}

void TestLaunchRules::cmdline_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("words");
    // clang-format off
    QTest::newRow("usual") << QByteArray("/app\0--x\0", 9) << QStringList{"/app", "--x"};
    // Each NUL ends a word, so the second one ends an empty word. The final NUL doesn't open
    // another.
    QTest::newRow("empty argument kept") << QByteArray("/app\0\0", 6) << QStringList{"/app", ""};
    QTest::newRow("no final NUL") << QByteArray("/app\0b", 6) << QStringList{"/app", "b"};
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("invalid UTF-8 replaced") << QByteArray("/app\0a\xff", 7) << QStringList{"/app", QString("a") + QChar(0xFFFD)};
    // clang-format on
}

void TestLaunchRules::cmdline()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, words);
    QCOMPARE(splitCmdline(bytes), words);
}

void TestLaunchRules::processKey_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("locked"); // "" for none
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // "~" is the home folder, "@" the config folder
    QTest::addColumn<QString>("exe");      // the program the process runs
    QTest::addColumn<QString>("program");  // the app's program

    // clang-format off
    QTest::newRow("argument") << QStringList{"/app", "--user-data-dir=@/Claude-Work"} << "" << "claude" << "@/Claude-Work" << "" << "";
    QTest::newRow("trailing slashes") << QStringList{"/app", "--user-data-dir=@/Claude-Work//"} << "" << "claude" << "@/Claude-Work" << "" << "";
    QTest::newRow("tilde") << QStringList{"/app", "--user-data-dir=~/.config/Claude-Work"} << "" << "claude" << "@/Claude-Work" << "" << "";
    QTest::newRow("started by hand: default Claude") << QStringList{"/app"} << "" << "claude" << "@/Claude" << "/app" << "/app";
    QTest::newRow("unreadable arguments: default ChatGPT") << QStringList{} << "" << "chatgpt" << "@/ChatGPT" << "" << "";
    QTest::newRow("rewritten title, lock names it") << QStringList{"/app --user-data-dir=@/Claude-X"} << "@/Claude-X/" << "claude" << "@/Claude-X" << "/app" << "/app";
    QTest::newRow("argument beats the lock") << QStringList{"/app", "--user-data-dir=/a"} << "/b" << "claude" << "/a" << "" << "";
    // A title is split only when it begins with the executable, the app's program or the name of
    // the program. Here it begins with the executable, so the option inside it counts.
    QTest::newRow("rewritten title of its own program") << QStringList{"/opt/claude/claude --no-sandbox --user-data-dir=/a/Claude-Work about:blank"} << "" << "claude" << "/a/Claude-Work" << "/opt/claude/claude" << "/usr/bin/claude";
    QTest::newRow("rewritten title of the app's program") << QStringList{"/usr/bin/claude --user-data-dir /a/Claude-Work"} << "" << "claude" << "/a/Claude-Work" << "/opt/claude/claude" << "/usr/bin/claude";
    // The bare name is enough to match, and the double space adds no word that would disturb the
    // search.
    QTest::newRow("rewritten title, program by its name") << QStringList{"claude  --user-data-dir=/a"} << "" << "claude" << "/a" << "/opt/claude/claude" << "/usr/bin/claude";
    // The path must be compared as a whole; cutting at the first space would leave "/opt/my",
    // which matches nothing.
    QTest::newRow("rewritten title, program path with spaces") << QStringList{"/opt/my app/claude --user-data-dir=/a"} << "" << "claude" << "/a" << "/opt/my app/claude" << "";
    QTest::newRow("rewritten title naming no folder: default") << QStringList{"/opt/claude/claude --flag"} << "" << "claude" << "@/Claude" << "/opt/claude/claude" << "";
    // Splitting at spaces would give "/a", so the lock has to be asked before the title.
    QTest::newRow("rewritten title, folder with spaces: the lock's") << QStringList{"/app --user-data-dir=/a b/Claude-Y --x"} << "/a b/Claude-Y" << "claude" << "/a b/Claude-Y" << "/app" << "/app";
    // The title begins with neither known program, so its "/a" is ignored and the default folder
    // is used.
    QTest::newRow("one word of another program: not split") << QStringList{"/usr/bin/other --user-data-dir=/a"} << "" << "claude" << "@/Claude" << "/opt/claude/claude" << "/usr/bin/claude";
    // clang-format on
}

void TestLaunchRules::processKey()
{
    QFETCH(QStringList, args);
    QFETCH(QString, locked);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QFETCH(QString, exe);
    QFETCH(QString, program);
    TestEnv env;
    // Fills in only "@". A "~" in an argument is passed on as it is, so processKey() itself has to
    // resolve it to the home folder.
    const auto expand = [&](QString s) { return s.replace("@", env.configHome()); };
    for (QString& a : args)
        a = expand(a);
    RunningProcess p{42, args, locked.isEmpty() ? std::nullopt : std::optional(expand(locked)),
                     exe};
    // The kind is dereferenced unchecked, so a row must use a name that appKindFromRaw() knows.
    QCOMPARE(LaunchRules::processKey(p, *appKindFromRaw(kind), program), expand(expected));
}

void TestLaunchRules::request_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("folder"); // "" for none
    QTest::addColumn<QStringList>("extraArgs");
    QTest::addColumn<QString>("codexHome"); // "" for none

    // clang-format off
    QTest::newRow("default ChatGPT: nothing added") << "chatgpt" << "" << QStringList{} << "";
    // The part after "ChatGPT-" names the second folder: ChatGPT-Work gives ~/.codex-Work.
    QTest::newRow("ChatGPT account: argument and CODEX_HOME") << "chatgpt" << "ChatGPT-Work" << QStringList{"--user-data-dir=@/ChatGPT-Work"} << "~/.codex-Work";
    QTest::newRow("Claude account: argument only") << "claude" << "Claude-Work" << QStringList{"--user-data-dir=@/Claude-Work"} << "";
    QTest::newRow("default Claude") << "claude" << "" << QStringList{} << "";
    // The request is a list of words, not a shell line, so spaces, quotes and "$(x)" are passed on
    // without escaping.
    QTest::newRow("odd characters stay one argument") << "claude" << "Claude-a b\"$(x)`y`" << QStringList{"--user-data-dir=@/Claude-a b\"$(x)`y`"} << "";
    // clang-format on
}

void TestLaunchRules::request()
{
    QFETCH(QString, kind);
    QFETCH(QString, folder);
    QFETCH(QStringList, extraArgs);
    QFETCH(QString, codexHome);
    TestEnv env;
    const Profile p{QUuid::createUuid(), "N",
                    folder.isEmpty() ? std::nullopt : std::optional(folder), *appKindFromRaw(kind)};
    const AppEntry app{"/e.desktop", "e.desktop", "App", {"/opt/app", "--flag"}, "/opt/app"};
    const auto r = LaunchRules::launchRequest(p, app);
    QCOMPARE(r.start.program, "/opt/app");
    // The entry's own command comes first, program word included, and the account's argument is
    // added at the end.
    QStringList expected{"/opt/app", "--flag"};
    for (QString a : extraArgs)
        expected.append(a.replace("@", env.configHome()));
    QCOMPARE(r.start.arguments, expected);
    if (codexHome.isEmpty()) {
        QVERIFY(r.start.environment.isEmpty());
        // The data folder is listed for the default account too, though its command gets no
        // argument.
        QCOMPARE(r.foldersToCreate, QStringList{p.dataFolder()});
    } else {
        // Drops the "~": "~/.codex-Work" becomes the home folder followed by "/.codex-Work".
        const QString home = env.home() + codexHome.mid(1);
        QCOMPARE(r.start.environment, (QMap<QString, QString>{{"CODEX_HOME", home}}));
        QCOMPARE(r.foldersToCreate, (QStringList{p.dataFolder(), home}));
    }
}

void TestLaunchRules::appSpec_data()
{
    // "@" is a folder on PATH, "#" a folder of the app's own, "~" the test's root.
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("ownWords");
    QTest::addColumn<QString>("rules"); // "abc": which of the three rules may recognise it

    // clang-format off
    QTest::newRow("the app's own program") << QStringList{"@/claude-desktop"} << "@/claude-desktop" << QStringList{} << "abc";
    QTest::newRow("program with words of its own") << QStringList{"@/claude-desktop", "--no-sandbox"} << "@/claude-desktop" << QStringList{"--no-sandbox"} << "abc";
    QTest::newRow("shared electron with app.asar") << QStringList{"@/electron25", "/usr/lib/claude/app.asar"} << "@/electron25" << QStringList{"/usr/lib/claude/app.asar"} << "abc";
    // Without words of its own, nothing tells this app from others that run on the same electron,
    // so the executable rule is off. With app.asar, as in the row above, it is on.
    QTest::newRow("shared electron alone") << QStringList{"@/electron25"} << "@/electron25" << QStringList{} << "ac";
    // The same program name in the app's own folder isn't shared, so the executable is enough even
    // without further words.
    QTest::newRow("the app's own electron") << QStringList{"#/electron"} << "#/electron" << QStringList{} << "abc";
    QTest::newRow("python3 with a script") << QStringList{"@/python3.11", "/opt/x/app.py", "-v"} << "@/python3.11" << QStringList{"/opt/x/app.py", "-v"} << "abc";
    QTest::newRow("a shell alone") << QStringList{"@/bash"} << "@/bash" << QStringList{} << "ac";
    // The words of env are skipped by their form: "-u" takes the next word, "-iC/tmp" and
    // "--unset=Y" carry their values, and "A=1" is an assignment. The first word left is the
    // program, and only what follows it counts as own words.
    QTest::newRow("env looked through") << QStringList{"@/env", "-u", "X", "-iC/tmp", "A=1", "--unset=Y", "@/electron25", "app.asar"} << "@/electron25" << QStringList{"app.asar"} << "abc";
    // "--chdir" takes the next word and "--" ends the options. The bare name is then looked up on
    // PATH, which gives the full path.
    QTest::newRow("env to a bare name after --") << QStringList{"@/env", "--chdir", "/tmp", "B=2", "--", "electron25"} << "@/electron25" << QStringList{} << "ac";
    QTest::newRow("env to the app's own program") << QStringList{"@/env", "GDK_BACKEND=x11", "#/electron"} << "#/electron" << QStringList{} << "abc";
    // With -S the command sits inside one string that isn't taken apart, so env stays the program
    // and keeps all its words. The next two rows fall back the same way when no program can be
    // found.
    QTest::newRow("env -S hides the program") << QStringList{"@/env", "-S", "electron25 app.asar"} << "@/env" << QStringList{"-S", "electron25 app.asar"} << "abc";
    QTest::newRow("env to nothing") << QStringList{"@/env", "A=1"} << "@/env" << QStringList{"A=1"} << "abc";
    QTest::newRow("env to a missing program") << QStringList{"@/env", "A=1", "nothere"} << "@/env" << QStringList{"A=1", "nothere"} << "abc";
    // Both flatpak forms, this command and the exported launcher, leave only the first rule.
    QTest::newRow("flatpak") << QStringList{"@/flatpak", "run", "com.anthropic.Claude"} << "@/flatpak" << QStringList{"run", "com.anthropic.Claude"} << "a";
    QTest::newRow("flatpak's exported launcher") << QStringList{"~/flatpak/exports/bin/com.anthropic.Claude"} << "~/flatpak/exports/bin/com.anthropic.Claude" << QStringList{} << "a";
    // clang-format on
}

void TestLaunchRules::appSpec()
{
    QFETCH(QStringList, command);
    QFETCH(QString, program);
    QFETCH(QStringList, ownWords);
    QFETCH(QString, rules);
    TestEnv env;
    const QString own = env.root() + "/opt/Claude";
    // Replaces a mark only at the start of a word, unlike the helper in processKey(), which
    // replaces each "@".
    const auto expand = [&](QString s) {
        if (s.startsWith('@'))
            s.replace(0, 1, env.bin());
        else if (s.startsWith('#'))
            s.replace(0, 1, own);
        else if (s.startsWith('~'))
            s.replace(0, 1, env.root());
        return s;
    };
    // These must exist as programs for names to resolve on PATH. "nothere" is left out, which is
    // what its row relies on.
    for (const QString name :
         {"claude-desktop", "electron25", "python3.11", "bash", "env", "flatpak"})
        env.makeProgram(name);
    for (const QString& path :
         {own + "/electron", env.root() + "/flatpak/exports/bin/com.anthropic.Claude"}) {
        TestEnv::write(path, "#!/bin/sh\n");
        // Writing the file doesn't make it executable, so the owner's execute permission is added
        // before it can pass as a program.
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    }
    for (QString& word : command)
        word = expand(word);
    const AppEntry entry{"/e.desktop", "e.desktop", "Claude", command, command.first()};
    const AppSpec app = LaunchRules::appSpec(AppKind::claude, entry);
    // The id follows from the kind; the entry's own id, "e.desktop", doesn't reach the result.
    QCOMPARE(app.id, "com.anthropic.claudefordesktop.desktop");
    QCOMPARE(app.program, expand(program));
    QCOMPARE(app.ownWords, ownWords);
    // "a" is always written here and not read from the result; only "b" and "c" reflect flags, so
    // "ac" means byExecutable is false and byLock is true.
    const QString actual = QString("a") + (app.byExecutable ? "b" : "") + (app.byLock ? "c" : "");
    QCOMPARE(actual, rules);
    // A folder on PATH holds everyone's commands, never the app's own files.
    if (program.startsWith('@'))
        QVERIFY(app.ownFolder.isEmpty());
    if (program.startsWith('#'))
        QCOMPARE(app.ownFolder, own);
}

// The folders whose lock may name an instance: the app's own name, or the name, "-" and more.
void TestLaunchRules::lockFolders()
{
    TestEnv env;
    // "Claude-" counts even with nothing after the dash. "Claudette" lacks the dash,
    // "claude-lower" differs in case, and "ChatGPT-Work" belongs to the other app.
    for (const QString name :
         {"Claude", "Claude-Work", "Claude-", "Claudette", "claude-lower", "ChatGPT-Work"})
        QVERIFY(QDir().mkpath(env.configHome() + u'/' + name));
    // The name would fit, but a plain file can't be a data folder, so it must not be listed.
    TestEnv::write(env.configHome() + "/Claude-File", "not a folder");
    const AppEntry entry{"/e.desktop", "e.desktop", "Claude", {"claude-desktop"}, "claude-desktop"};
    QStringList names;
    for (const QString& dir : LaunchRules::appSpec(AppKind::claude, entry).lockDirs)
        names.append(dir.section(u'/', -1));
    // The order is compared too: "Claude-" comes before "Claude-Work" although it was created
    // later, so the folders have to come sorted by name.
    QCOMPARE(names, QStringList({"Claude", "Claude-", "Claude-Work"}));
}

QTEST_GUILESS_MAIN(TestLaunchRules)
#include "tst_launchrules.moc"
