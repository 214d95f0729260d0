// The rules that tell an app's instance from other processes, fed with made-up facts: no /proc,
// no processes.
#include "platform/linux/ProcessMatching.h"

#include <QtTest>

using namespace tovali;

namespace {

// The tables use plain int lists, while the facts take qsizetype indices. The braces pick the
// iterator-range constructor, which converts each element.
QList<qsizetype> indices(const QList<int>& list)
{
    return {list.begin(), list.end()};
}

} // namespace

// The first three pairs of slots each test one rule by itself. The verdict pair tests how judge
// weighs those facts together with locks and with processes Tovali started.
class TestProcessMatching : public QObject {
    Q_OBJECT
private slots:
    void helper_data();
    void helper();
    void wordsInOrder_data();
    void wordsInOrder();
    void learnable_data();
    void learnable();
    void verdict_data();
    void verdict();
};

void TestProcessMatching::helper_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("helper");
    // clang-format off
    QTest::newRow("main process") << QStringList{"/opt/a/a", "--flag"} << false;
    QTest::newRow("renderer") << QStringList{"/opt/a/a", "--type=renderer"} << true;
    QTest::newRow("flag anywhere") << QStringList{"/opt/a/a", "x", "--type=gpu-process", "y"} << true;
    // A process can rewrite its title so that the whole command line arrives as one argument. The
    // flag then counts when it follows a space.
    QTest::newRow("rewritten title keeps it") << QStringList{"/opt/a/a --type=zygote --x"} << true;
    // "--typed=" has another letter before the equals sign, and "--no-type=" lacks the two dashes
    // right before "type".
    QTest::newRow("similar flag") << QStringList{"/opt/a/a", "--typed=x", "--no-type=y"} << false;
    QTest::newRow("inside a word, not after a space") << QStringList{"/opt/a/a", "x--type=y"} << false;
    QTest::newRow("no arguments") << QStringList{} << false;
    // clang-format on
}

void TestProcessMatching::helper()
{
    QFETCH(QStringList, args);
    QFETCH(bool, helper);
    QCOMPARE(ProcessMatching::isHelper(args), helper);
}

void TestProcessMatching::wordsInOrder_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<bool>("carries");
    // clang-format off
    QTest::newRow("no words of its own") << QStringList{"/usr/bin/electron"} << QStringList{} << true;
    QTest::newRow("the word") << QStringList{"/e", "/a/app.asar"} << QStringList{"/a/app.asar"} << true;
    QTest::newRow("others between") << QStringList{"/e", "--x", "one", "--y", "two"} << QStringList{"one", "two"} << true;
    QTest::newRow("wrong order") << QStringList{"/e", "two", "one"} << QStringList{"one", "two"} << false;
    QTest::newRow("one missing") << QStringList{"/e", "one"} << QStringList{"one", "two"} << false;
    // The first argument is the program, so the search for words starts at the second.
    QTest::newRow("the program is no word") << QStringList{"one", "x"} << QStringList{"one"} << false;
    QTest::newRow("whole words only") << QStringList{"/e", "one.asar"} << QStringList{"one"} << false;
    // A lone argument is also read as a title split at spaces, again without its first word: "/e
    // --x one two" offers --x, one and two.
    QTest::newRow("rewritten title") << QStringList{"/e --x one two"} << QStringList{"one", "two"} << true;
    QTest::newRow("rewritten title, wrong order") << QStringList{"/e two one"} << QStringList{"one", "two"} << false;
    QTest::newRow("rewritten title, program is no word") << QStringList{"one two"} << QStringList{"one"} << false;
    QTest::newRow("rewritten title, part of a word") << QStringList{"/e one.asar"} << QStringList{"one"} << false;
    // The last word has no space after it, so the end of the title must also count as the end of a
    // word.
    QTest::newRow("rewritten title, the last word") << QStringList{"/e x one"} << QStringList{"one"} << true;
    // With two arguments there is no title to split: "/e one two" is the program as a whole, and
    // "x" is the only word left.
    QTest::newRow("title rule only for one word") << QStringList{"/e one two", "x"} << QStringList{"one"} << false;
    QTest::newRow("no arguments at all") << QStringList{} << QStringList{"one"} << false;
    // clang-format on
}

void TestProcessMatching::wordsInOrder()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, words);
    QFETCH(bool, carries);
    // Both parameters are string lists, so swapping them would still compile.
    QCOMPARE(ProcessMatching::carriesInOrder(args, words), carries);
}

void TestProcessMatching::learnable_data()
{
    QTest::addColumn<QByteArray>("exe");
    QTest::addColumn<QByteArray>("ownFolder");
    QTest::addColumn<bool>("learnt");
    // clang-format off
    QTest::newRow("the app's own binary") << QByteArray("/opt/Claude/claude") << QByteArray() << true;
    // Many apps can run this same file, so learning it for one app would claim the processes of
    // the others.
    QTest::newRow("a shared Electron") << QByteArray("/usr/lib/electron28/electron") << QByteArray() << false;
    // The version suffix doesn't hide the interpreter, and it lies outside the app's own folder.
    QTest::newRow("an interpreter") << QByteArray("/usr/bin/python3.12") << QByteArray("/opt/a") << false;
    QTest::newRow("node") << QByteArray("/usr/bin/node") << QByteArray() << false;
    QTest::newRow("Electron the app ships") << QByteArray("/opt/a/electron") << QByteArray("/opt/a") << true;
    // "/opt/ab" begins with the same characters as "/opt/a", so the comparison must stop at a
    // whole folder name.
    QTest::newRow("only inside that folder") << QByteArray("/opt/ab/electron") << QByteArray("/opt/a") << false;
    // The name begins with "sh", but only a whole name marks a shell.
    QTest::newRow("a name that only starts like a shell") << QByteArray("/opt/a/shell") << QByteArray() << true;
    // clang-format on
}

void TestProcessMatching::learnable()
{
    QFETCH(QByteArray, exe);
    QFETCH(QByteArray, ownFolder);
    QFETCH(bool, learnt);
    QCOMPARE(ProcessMatching::mayLearn(exe, ownFolder), learnt);
}

void TestProcessMatching::verdict_data()
{
    // Index of the app that Tovali started the process as, or -1 for none. The expected app and
    // lock also use -1 for none.
    QTest::addColumn<int>("adopted");
    QTest::addColumn<QList<int>>("byExe");
    QTest::addColumn<QStringList>("args");
    // The position is the lock's number and the value is its app: L{1, 0} gives lock 0 to app 1
    // and lock 1 to app 0.
    QTest::addColumn<QList<int>>("lockApps");
    QTest::addColumn<QList<int>>("held"); // the locks whose singleton the process holds
    QTest::addColumn<int>("app");
    QTest::addColumn<int>("lock");
    QTest::addColumn<QList<int>>("asked"); // the locks checked, in order

    // App 0 runs a shared program with a word of its own; app 1 has no words of its own.
    const QStringList plain{"/e"};
    const QStringList withWord{"/e", "/a.asar"};
    const QStringList helper{"/e", "/a.asar", "--type=renderer"};
    using L = QList<int>;
    // clang-format off
    QTest::newRow("started by Tovali") << 1 << L{} << plain << L{} << L{} << 1 << -1 << L{};
    // Being a helper outweighs having been started by Tovali.
    QTest::newRow("started by Tovali, a helper") << 0 << L{} << helper << L{} << L{} << -1 << -1 << L{};
    QTest::newRow("program and its word") << -1 << L{0} << withWord << L{} << L{} << 0 << -1 << L{};
    QTest::newRow("program without its word") << -1 << L{0} << plain << L{} << L{} << -1 << -1 << L{};
    QTest::newRow("first app whose words it carries") << -1 << L{0, 1} << plain << L{} << L{} << 1 << -1 << L{};
    // Both apps fit these arguments, so the order of byExe decides, not the order of the apps.
    QTest::newRow("first of two that fit") << -1 << L{1, 0} << withWord << L{} << L{} << 1 << -1 << L{};
    QTest::newRow("program's helper") << -1 << L{0} << helper << L{} << L{} << -1 << -1 << L{};
    QTest::newRow("lock held") << -1 << L{} << plain << L{0} << L{0} << 0 << 0 << L{0};
    QTest::newRow("lock names it, not held") << -1 << L{} << plain << L{0} << L{} << -1 << -1 << L{0};
    // Lock 0 is asked first and is not held, so the search goes on to lock 1, which belongs to app
    // 0.
    QTest::newRow("second lock held") << -1 << L{} << plain << L{1, 0} << L{1} << 0 << 1 << L{0, 1};
    QTest::newRow("first held lock wins") << -1 << L{} << plain << L{1, 0} << L{0, 1} << 1 << 0 << L{0};
    // Program and word have already settled on app 0, so only its own lock 1 is asked, although
    // lock 0 is held too.
    QTest::newRow("other app's lock never asked") << -1 << L{0} << withWord << L{1, 0} << L{0, 1} << 0 << 1 << L{1};
    QTest::newRow("lock confirms Tovali's start") << 0 << L{} << plain << L{0} << L{0} << 0 << 0 << L{0};
    // A lock that isn't held takes nothing away from a start by Tovali.
    QTest::newRow("not held, still Tovali's start") << 0 << L{} << plain << L{0} << L{} << 0 << -1 << L{0};
    // The lock is still asked, but a helper is refused even when it holds it.
    QTest::newRow("lock held by a helper") << -1 << L{} << helper << L{0} << L{0} << -1 << -1 << L{0};
    // clang-format on
}

void TestProcessMatching::verdict()
{
    QFETCH(int, adopted);
    QFETCH(QList<int>, byExe);
    QFETCH(QStringList, args);
    QFETCH(QList<int>, lockApps);
    QFETCH(QList<int>, held);
    QFETCH(int, app);
    QFETCH(int, lock);
    QFETCH(QList<int>, asked);

    // Two apps serve every row. App 1 gets no words, so any arguments satisfy its word rule.
    QList<AppSpec> apps(2);
    apps[0].id = "a";
    apps[0].ownWords = {"/a.asar"};
    apps[1].id = "b";
    ProcessMatching::Facts facts;
    facts.adoptedApp = adopted;
    facts.byExe = indices(byExe);
    facts.arguments = args;
    facts.lockApps = indices(lockApps);

    QList<int> checked;
    // Stands in for the real lock check and notes each lock it is asked about, so that needless or
    // misordered checks fail the test as well as wrong answers.
    const ProcessMatching::Verdict verdict = ProcessMatching::judge(facts, apps, [&](qsizetype l) {
        checked.append(int(l));
        return held.contains(int(l));
    });
    // QCOMPARE wants both sides of one type, hence the casts.
    QCOMPARE(verdict.app, qsizetype(app));
    QCOMPARE(verdict.lock, qsizetype(lock));
    QCOMPARE(checked, asked);
}

// Makes a main without a GUI application, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestProcessMatching)
#include "tst_processmatching.moc"
