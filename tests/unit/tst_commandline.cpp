/*
 * Checks how a list of command-line arguments is reduced to one startup action, with a value and
 * notes about options passed over. Table rows feed one test, which puts a program path in front of
 * each row's arguments, calls chooseStartupAction() and compares kind, value and number of notes.
 * A second test compares the exact text of a single note. Nothing here opens a window, so the
 * tests run under a plain core application.
 */
#include "app/CommandLine.h"

#include <QtTest>

using namespace tovali;
using Kind = StartupAction::Kind;

// Table columns store their cells by meta type, so the enum has to be known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(StartupAction::Kind)

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void order_data();
    void order();
    void noteEscapesWhatWasGiven();
};

void TestCommandLine::order_data()
{
    QTest::addColumn<QStringList>("args"); // after the program path
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("notes"); // lines for standard error about options passed over

    // clang-format off
    QTest::newRow("help") << QStringList{"--help"} << Kind::help << "" << 0;
    QTest::newRow("short help") << QStringList{"-h"} << Kind::help << "" << 0;
    QTest::newRow("version") << QStringList{"--version"} << Kind::version << "" << 0;
    QTest::newRow("short version") << QStringList{"-v"} << Kind::version << "" << 0;
    // The options are ranked, not taken from left to right: -h wins although it stands last.
    QTest::newRow("help before every other option") << QStringList{"--print-status", "-v", "--show", "-h"} << Kind::help << "" << 0;
    QTest::newRow("version before status") << QStringList{"--selftest-sync", "--version"} << Kind::version << "" << 0;
    // Help is looked for in every position, even where another option expects its value, so no
    // snapshot folder called --help is taken and no note is left.
    QTest::newRow("help as a value is still help") << QStringList{"--snapshot", "--help"} << Kind::help << "" << 0;
    QTest::newRow("no grouped or long-named short forms") << QStringList{"-hv", "-help", "--Help", "-V"} << Kind::run << "" << 0;
    QTest::newRow("nothing") << QStringList{} << Kind::run << "" << 0;
    QTest::newRow("stray words ignored") << QStringList{"hello", "-x"} << Kind::run << "" << 0;
    QTest::newRow("status") << QStringList{"--print-status"} << Kind::printStatus << "" << 0;
    QTest::newRow("status before sync test") << QStringList{"--selftest-sync", "--print-status"} << Kind::printStatus << "" << 0;
    // The outranked --show leaves no trace: its "add" does not end up in the value.
    QTest::newRow("status before show") << QStringList{"--print-status", "--show", "add"} << Kind::printStatus << "" << 0;
    QTest::newRow("sync test") << QStringList{"--selftest-sync", "--show"} << Kind::selfTestSync << "" << 0;
    QTest::newRow("launch test claude") << QStringList{"--selftest-launch", "claude"} << Kind::selfTestLaunch << "claude" << 0;
    QTest::newRow("launch test chatgpt") << QStringList{"--show", "--selftest-launch", "chatgpt"} << Kind::selfTestLaunch << "chatgpt" << 0;
    // A known option with an unusable value leaves a note, whereas an unknown word such as -x
    // leaves none.
    QTest::newRow("launch test capital C ignored") << QStringList{"--selftest-launch", "Claude"} << Kind::run << "" << 1;
    QTest::newRow("launch test without mode ignored") << QStringList{"--selftest-launch"} << Kind::run << "" << 1;
    // The search stops at the first --selftest-launch: "nope" is refused with one note, and the
    // valid pair after it is not tried.
    QTest::newRow("only the first launch test counts") << QStringList{"--selftest-launch", "nope", "--selftest-launch", "claude"} << Kind::run << "" << 1;
    QTest::newRow("snapshot") << QStringList{"--snapshot", "/tmp/shots", "--show"} << Kind::snapshot << "/tmp/shots" << 0;
    QTest::newRow("snapshot alone passed over") << QStringList{"--snapshot"} << Kind::run << "" << 1;
    // Here "--snapshot" is refused as a launch mode, then counts as an option of its own that
    // lacks a folder, hence two notes.
    QTest::newRow("both passed over, both said") << QStringList{"--selftest-launch", "--snapshot"} << Kind::run << "" << 2;
    QTest::newRow("bad launch test said, snapshot taken") << QStringList{"--selftest-launch", "x", "--snapshot", "/tmp/s"} << Kind::snapshot << "/tmp/s" << 1;
    QTest::newRow("snapshot last falls through to show") << QStringList{"--show", "add", "--snapshot"} << Kind::show << "add" << 1;
    QTest::newRow("show alone is the list") << QStringList{"--show"} << Kind::show << "list" << 0;
    QTest::newRow("show settings") << QStringList{"--show", "settings"} << Kind::show << "settings" << 0;
    // The page name is not checked at this stage, so its capital letter survives.
    QTest::newRow("page passed as typed") << QStringList{"--show", "Settings"} << Kind::show << "Settings" << 0;
    QTest::newRow("first show counts") << QStringList{"--show", "add", "--show", "list"} << Kind::show << "add" << 0;
    QTest::newRow("open by name, before show") << QStringList{"--show", "add", "--open", "Work Two"} << Kind::open << "Work Two" << 0;
    QTest::newRow("open without account falls through to show") << QStringList{"--show", "add", "--open"} << Kind::show << "add" << 1;
    QTest::newRow("no equals forms") << QStringList{"--show=add", "--print-status=1"} << Kind::run << "" << 0;
    QTest::newRow("launch test with bad mode falls through to show") << QStringList{"--selftest-launch", "x", "--show", "hide"} << Kind::show << "hide" << 1;
    // clang-format on
}

void TestCommandLine::order()
{
    QFETCH(QStringList, args);
    QFETCH(Kind, kind);
    QFETCH(QString, value);
    QFETCH(int, notes);
    const StartupAction action = chooseStartupAction(QStringList{"/usr/bin/tovali"} + args);
    QCOMPARE(action.kind, kind);
    QCOMPARE(action.value, value);
    QCOMPARE(action.notes.size(), notes);
    // The app is compared for launch tests alone; its raw value has to be the very word that was
    // typed.
    if (kind == Kind::selfTestLaunch)
        QCOMPARE(rawValue(action.app), value);
}

void TestCommandLine::noteEscapesWhatWasGiven()
{
    // The word after an option may come from a script's input: said back escaped, it stays on
    // its own line of standard error and cannot turn the line around.
    const StartupAction action =
        chooseStartupAction({"/usr/bin/tovali", "--selftest-launch",
                             QString::fromUtf8("x\ntovali: forged\xe2\x80\xae")});
    QCOMPARE(action.notes,
             QStringList{"--selftest-launch takes claude or chatgpt, not \"x\\ntovali: "
                         "forged\\u202e\"; passed over"});
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
