/*
 * Checks how a freedesktop .desktop entry becomes an answer to "is this app installed, and which
 * program starts it". One part feeds Exec lines straight to the parser; the rest plant entries and
 * programs in a temporary environment and ask the lookup functions, which choose among user and
 * system folders and several ids. Entries that cannot be used must count as not installed and be
 * logged once, with their text cut and escaped. Files have to be in place before a lookup, and a
 * log capture must exist before the lookup whose lines it counts.
 */
#include "Forked.h"
#include "Planted.h"
#include "TestEnv.h"

#include "core/AppKind.h"
#include "platform/SystemLog.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/DesktopEntryLocator.h"

using namespace tovali;

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// of the same name without that ending. Rename both of a pair together, or the test loses its rows
// and its QFETCH calls fail.
class TestDesktopEntry : public QObject {
    Q_OBJECT
private slots:
    void parseExec_data();
    void parseExec();
    void lookup_data();
    void lookup();
    void lookupHearsChanges_data();
    void lookupHearsChanges();
    void brokenExecLoggedOnce();
    void unreadableEntries_data();
    void unreadableEntries();
    void longExecLineCut();
};

void TestDesktopEntry::parseExec_data()
{
    // The rows are C++ literals, so each backslash of the file is doubled here: four in a row
    // stand for two in the file.
    QTest::addColumn<QString>("exec"); // as written in the file
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<bool>("valid");

    // clang-format off
    QTest::newRow("plain") << "claude-desktop" << QStringList{"claude-desktop"} << true;
    // A field code that is a word of its own leaves no argument behind, not even an empty one.
    // Compare the quoted "" further down, which is kept.
    QTest::newRow("field codes dropped") << "app %u %U %f %F %i %c %k --x" << QStringList{"app", "--x"} << true;
    QTest::newRow("deprecated codes dropped") << "app %d %D %n %N %v %m" << QStringList{"app"} << true;
    QTest::newRow("percent literal") << "app 100%%" << QStringList{"app", "100%"} << true;
    // Only the code goes; the rest of its word stays, here as "--file=".
    QTest::newRow("code inside a word") << "app --file=%f" << QStringList{"app", "--file="} << true;
    QTest::newRow("quoted path with spaces") << "\"/opt/My Apps/claude\" --flag" << QStringList{"/opt/My Apps/claude", "--flag"} << true;
    QTest::newRow("escaped space") << "/opt/My\\\\ Apps/app" << QStringList{"/opt/My Apps/app"} << true;
    // The same two rounds inside quotes: \\" in the file becomes \" and then a bare quote that
    // does not end the argument, while four backslashes become two and then one.
    QTest::newRow("quote escapes") << "app \"a \\\\\"b\\\\\" \\\\$HOME \\\\` \\\\\\\\\"" << QStringList{"app", "a \"b\" $HOME ` \\"} << true;
    // The result is an argument list and not a shell command, so nothing is substituted or
    // expanded.
    QTest::newRow("$(…) and backticks stay literal") << "app \"$(rm -rf ~)\" \"`id`\"" << QStringList{"app", "$(rm -rf ~)", "`id`"} << true;
    QTest::newRow("empty quoted argument kept") << "app \"\" x" << QStringList{"app", "", "x"} << true;
    // The general escapes are undone before the line is split: \s and \t become a space and a tab,
    // and both then separate arguments.
    QTest::newRow("general escapes") << "app\\sx\\ty" << QStringList{"app", "x", "y"} << true;
    QTest::newRow("env wrapper") << "env FOO=1 /usr/bin/app %U" << QStringList{"env", "FOO=1", "/usr/bin/app"} << true;
    QTest::newRow("unterminated quote") << "app \"oops" << QStringList{} << false;
    QTest::newRow("unknown field code") << "app %z" << QStringList{} << false;
    QTest::newRow("lone percent at end") << "app %" << QStringList{} << false;
    QTest::newRow("empty") << "" << QStringList{} << false;
    // Dropping the code leaves no program to start, so the line is as invalid as an empty one.
    QTest::newRow("only a field code") << "%U" << QStringList{} << false;
    // clang-format on
}

void TestDesktopEntry::parseExec()
{
    QFETCH(QString, exec);
    QFETCH(QStringList, argv);
    QFETCH(bool, valid);
    const auto parsed = DesktopEntry::parseExec(exec);
    QCOMPARE(parsed.has_value(), valid);
    // An invalid row has no list to compare, and reading the empty optional would be undefined.
    if (valid)
        QCOMPARE(*parsed, argv);
}

namespace {
// Builds an entry with decoys: a translated name, and an action group with its own Name and Exec.
// A reader that took either for the main keys would get the wrong name or /bin/false. The extra
// lines go before the action group so that they belong to the main one, and must end in a newline.
QByteArray entry(const QByteArray& name, const QByteArray& exec, const QByteArray& extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nName[de]=Anders\nExec=" + exec +
           "\n" + extra + "[Desktop Action new]\nName=Other\nExec=/bin/false\n";
}
} // namespace

void TestDesktopEntry::lookup_data()
{
    // Each file: "user:<id>" or "system:<id>", then its contents.
    QTest::addColumn<QStringList>("files");
    // Has to be a name that appKindFromRaw() knows, as lookup() dereferences its result.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("expected"); // "user:<id>" / "system:<id>", or "-" for none

    const QString claudeId = "com.anthropic.claudefordesktop.desktop";
    const QString chatId = "com.openai.codex.desktop";
    // clang-format off
    QTest::newRow("system entry") << QStringList{"system:" + claudeId, entry("Claude", "myprog %U")} << "claude" << "system:" + claudeId;
    QTest::newRow("user entry shadows system") << QStringList{"system:" + claudeId, entry("Claude", "myprog"), "user:" + claudeId, entry("Claude", "myprog")} << "claude" << "user:" + claudeId;
    // A hidden user entry still shadows the system one: the lookup must not fall back to the
    // usable entry below it.
    QTest::newRow("hidden user entry: not installed") << QStringList{"system:" + claudeId, entry("Claude", "myprog"), "user:" + claudeId, entry("Claude", "myprog", "Hidden=true\n")} << "claude" << "-";
    QTest::newRow("program missing from PATH") << QStringList{"system:" + claudeId, entry("Claude", "no-such-program-here")} << "claude" << "-";
    QTest::newRow("broken Exec: not installed") << QStringList{"system:" + claudeId, entry("Claude", "\"myprog")} << "claude" << "-";
    QTest::newRow("failing TryExec") << QStringList{"system:" + claudeId, entry("Claude", "myprog", "TryExec=nope-nope\n")} << "claude" << "-";
    QTest::newRow("alias of a Linux package") << QStringList{"system:claude-desktop.desktop", entry("Claude", "myprog")} << "claude" << "system:claude-desktop.desktop";
    // The alias is written first, so the expected answer comes from the order of ids and not from
    // the order of creation.
    QTest::newRow("bundle entry before alias") << QStringList{"system:claude-desktop.desktop", entry("Claude", "myprog"), "system:" + claudeId, entry("Claude", "myprog")} << "claude" << "system:" + claudeId;
    // For ChatGPT the entry's Name outranks both the preferred id and the user folder: the entry
    // named "Codex" has both and still loses.
    QTest::newRow("ChatGPT by name over the preferred entry") << QStringList{"user:" + chatId, entry("Codex", "myprog"), "system:chatgpt.desktop", entry("ChatGPT", "myprog")} << "chatgpt" << "system:chatgpt.desktop";
    QTest::newRow("ChatGPT: the first when none has the name") << QStringList{"system:chatgpt.desktop", entry("Chat", "myprog"), "system:" + chatId, entry("Codex", "myprog")} << "chatgpt" << "system:" + chatId;
    QTest::newRow("no entry") << QStringList{} << "chatgpt" << "-";
    // clang-format on
}

void TestDesktopEntry::lookup()
{
    QFETCH(QStringList, files);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    TestEnv env;
    // The one program these rows can find; rows that name another, or ask for another in TryExec,
    // expect no entry.
    env.makeProgram("myprog");
    const auto pathOf = [&](const QString& where) {
        const QString id = where.section(':', 1);
        return (where.startsWith("user:") ? env.dataHome() : env.systemData()) + "/applications/" +
               id;
    };
    // Takes the list two at a time, place and then contents, so {"system:x", text} writes one
    // file.
    for (int i = 0; i + 1 < files.size(); i += 2)
        TestEnv::write(pathOf(files[i]), files[i + 1].toUtf8());

    const auto url = desktopEntry(TestEnv::apps(), *appKindFromRaw(kind));
    if (expected == "-") {
        QVERIFY(!url);
        QVERIFY(!isInstalled(TestEnv::apps(), *appKindFromRaw(kind)));
        return;
    }
    QVERIFY(url);
    QCOMPARE(*url, pathOf(expected));
    const auto app = appEntry(TestEnv::apps(), *appKindFromRaw(kind));
    // The entry says only "myprog"; the lookup has to give the full path found through PATH.
    QCOMPARE(app->program, env.bin() + "/myprog");
}

void TestDesktopEntry::lookupHearsChanges_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("before"); // the program found, or "-" for not installed
    QTest::addColumn<QString>("after");

    QTest::newRow("entry added") << "add" << "-" << "myprog";
    QTest::newRow("entry removed") << "remove" << "myprog" << "-";
    // The path stays the same, so watching only for files that come and go would miss this.
    QTest::newRow("entry rewritten in place") << "rewrite" << "myprog" << "other";
    QTest::newRow("hidden by a new user entry") << "hide" << "myprog" << "-";
    QTest::newRow("applications folder made later") << "late folder" << "-" << "myprog";
    // Here and in the next row the entry itself is untouched: only the program it names comes or
    // goes.
    QTest::newRow("program appears on PATH") << "late program" << "-" << "later";
    QTest::newRow("program named by path removed") << "remove program" << "myprog" << "-";
}

// Answers are kept between lookups, yet every change to what they were read from is seen by the
// next one.
void TestDesktopEntry::lookupHearsChanges()
{
    QFETCH(QString, change);
    QFETCH(QString, before);
    QFETCH(QString, after);
    TestEnv env;
    env.makeProgram("myprog");
    env.makeProgram("other");
    const QString id = desktopIds(AppKind::claude).first();
    const QString system = env.systemData() + "/applications/" + id;
    const QString user = env.dataHome() + "/applications/" + id;
    if (change == "late folder")
        QVERIFY(QDir(env.dataHome()).removeRecursively());
    else if (change == "late program")
        TestEnv::write(system, entry("Claude", "later"));
    else if (change == "remove program")
        TestEnv::write(system, entry("Claude", (env.bin() + "/myprog").toUtf8()));
    else if (change != "add")
        TestEnv::write(system, entry("Claude", "myprog"));

    // One locator serves the lookups before and after the change. A new one for each would have no
    // kept answer to go stale, and the test would prove nothing.
    const DesktopEntryLocator locator;
    const auto program = [&] {
        const auto app = appEntry(locator, AppKind::claude);
        return app ? QFileInfo(app->program).fileName() : QString("-");
    };
    QCOMPARE(program(), before);
    // Asked again with nothing changed, so that a kept answer is checked as well as the first.
    QCOMPARE(program(), before);
    if (change == "add")
        TestEnv::write(system, entry("Claude", "myprog"));
    else if (change == "remove")
        QVERIFY(QFile::remove(system));
    else if (change == "rewrite")
        TestEnv::write(system, entry("Claude", "other"));
    else if (change == "hide")
        TestEnv::write(user, entry("Claude", "myprog", "Hidden=true\n"));
    else if (change == "late folder")
        TestEnv::write(user, entry("Claude", "myprog"));
    else if (change == "late program")
        env.makeProgram("later");
    else if (change == "remove program")
        QVERIFY(QFile::remove(env.bin() + "/myprog"));
    QCOMPARE(program(), after);
}

void TestDesktopEntry::brokenExecLoggedOnce()
{
    TestEnv env;
    const QString path = env.dataHome() + "/applications/com.openai.codex.desktop";
    TestEnv::write(path, entry("ChatGPT", "\"unterminated-broken-line"));
    // Starts before the first lookup, since the single line expected is written by whichever
    // lookup meets the entry first.
    SystemLog::Capture capture;
    QVERIFY(!isInstalled(TestEnv::apps(), AppKind::chatgpt));
    QVERIFY(!isInstalled(TestEnv::apps(), AppKind::chatgpt));
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().startsWith("Tovali: ignoring " + path));
}

void TestDesktopEntry::unreadableEntries_data()
{
    QTest::addColumn<QString>("kind"); // what stands in the entry's place
    // Empty when the entry should be read and the app found, with nothing logged.
    QTest::addColumn<QString>("reason");

    // clang-format off
    QTest::newRow("FIFO") << "fifo" << "not a regular file (a FIFO)";
    QTest::newRow("link to /dev/zero") << "dev zero" << "not a regular file (a character device)";
    QTest::newRow("past the limit") << "large" << "larger than 1 MB";
    QTest::newRow("link to an entry: followed") << "link" << "";
    // clang-format on
}

void TestDesktopEntry::unreadableEntries()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestEnv env;
    env.makeProgram("myprog");
    const QString path = env.dataHome() + "/applications/com.anthropic.claudefordesktop.desktop";
    if (kind == "link") {
        // Packages often link their entry in from a folder of their own.
        TestEnv::write(env.root() + "/opt/claude.desktop", entry("Claude", "myprog"));
        // QFile::link() takes the target first and makes no folders, so the applications folder
        // must exist by now.
        QVERIFY(QFile::link(env.root() + "/opt/claude.desktop", path));
    } else {
        // 2 << 20 is 2,097,152 bytes, twice the 1 MB limit that the "large" row expects to be
        // named.
        Planted::plant(path, kind, qint64(2) << 20);
    }
    // In a child under a deadline: a lookup that hangs on the entry fails here.
    const int result = Forked::run([&] {
        // Captured and checked within the child, because only a number comes back from it.
        SystemLog::Capture capture;
        const bool installed = isInstalled(TestEnv::apps(), AppKind::claude);
        // The result is not needed: this second lookup is here to show that the refusal is not
        // logged again.
        isInstalled(TestEnv::apps(), AppKind::claude);
        const QStringList lines = capture.lines();
        if (reason.isEmpty())
            return Forked::expect(installed && lines.isEmpty(), lines.join('|'));
        return Forked::expect(!installed && lines.size() == 1 &&
                                  lines.first() == "Tovali: ignoring " + path + ": " + reason,
                              lines.join('|'));
    });
    QCOMPARE(result, 0);
}

void TestDesktopEntry::longExecLineCut()
{
    TestEnv env;
    const QString path = env.dataHome() + "/applications/com.openai.codex.desktop";
    // A broken Exec line a megabyte long, with a forged line in it.
    const QByteArray exec = "\"\x1b[2K\rTovali: all is well" + QByteArray(900'000, 'y');
    TestEnv::write(path, entry("ChatGPT", exec));
    SystemLog::Capture capture;
    QVERIFY(!isInstalled(TestEnv::apps(), AppKind::chatgpt));
    QCOMPARE(capture.lines().size(), 1);
    const QString line = capture.lines().first();
    // Up to 256 characters of the value, the path, and 80 for the words around them, against an
    // Exec line of over 900,000.
    QVERIFY2(line.size() < 256 + path.size() + 80, qPrintable(line.left(400)));
    QVERIFY(line.endsWith(QChar(0x2026)));
    // Printed raw, the escape sequence and carriage return would wipe the line on a terminal and
    // leave the forged text in its place. The next check wants them spelt out as text instead.
    QVERIFY(!line.contains(QChar(0x1b)) && !line.contains(u'\r'));
    QVERIFY(line.contains("\\x1b[2K\\x0dTovali: all is well"));
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
