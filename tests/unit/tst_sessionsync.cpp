#include "Forked.h"
#include "Planted.h"
#include "TestEnv.h"

#include "core/DirFiles.h"
#include "core/SessionSync.h"
#include "core/SyncStateFile.h"
#include "platform/SystemLog.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QUuid>

#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovali;
using SessionFiles::FileTime;
using SessionFiles::kSecond;

namespace {

const FileTime kBase = FileTime(1'700'000'000) * kSecond;

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

QString sessionPath(const QString& name)
{
    return "acct1/org1/local_" + name + ".json";
}

// A small world of data folders below one temporary folder.
struct Fixture {
    QTemporaryDir dir;
    QList<SessionSync::Folder> folders;

    QString url(const QString& key) const { return dir.path() + "/" + key; }
    QString file(const QString& key, const QString& rel) const
    {
        return url(key) + "/claude-code-sessions/" + rel;
    }
    void addFolder(const QString& key, bool exists = true)
    {
        if (exists)
            QDir().mkpath(url(key));
        folders.append({key, url(key)});
    }
    void put(const QString& key, const QString& rel, const QByteArray& content, FileTime time)
    {
        QVERIFY(!SessionFiles::writeWithTime(file(key, rel), content, time));
    }
    // "A:x@100,y@50|B|C-": folders in order, each with sessions at base + seconds; "-" = missing.
    void build(const QString& world)
    {
        for (const QString& part : world.split('|', Qt::SkipEmptyParts)) {
            const QString key = part.section(':', 0, 0);
            if (key.endsWith('-')) {
                addFolder(key.chopped(1), false);
                continue;
            }
            addFolder(key);
            for (const QString& entry : part.section(':', 1).split(',', Qt::SkipEmptyParts)) {
                const QString name = entry.section('@', 0, 0);
                const double seconds = entry.section('@', 1).toDouble();
                put(key, sessionPath(name), key.toUtf8(), kBase + FileTime(seconds * kSecond));
            }
        }
    }
    // "A:x=A,y=B|B:x=B|C-": every session file of each folder with the folder it came from.
    QString describe() const
    {
        QStringList parts;
        for (const auto& f : folders) {
            if (!QFileInfo::exists(f.url)) {
                parts.append(f.key + "-");
                continue;
            }
            const auto inv = SessionSync::inventory(f.url);
            QStringList names = inv.keys();
            std::sort(names.begin(), names.end());
            QStringList files;
            for (const QString& rel : names)
                files.append(rel.section("local_", 1).chopped(5) + "=" +
                             TestEnv::read(file(f.key, rel)));
            parts.append(files.isEmpty() ? f.key : f.key + ":" + files.join(','));
        }
        return parts.join('|');
    }
};

QSet<QString> setOf(const QString& csv)
{
    QSet<QString> out;
    for (const QString& s : csv.split(',', Qt::SkipEmptyParts))
        out.insert(s);
    return out;
}

} // namespace

class TestSessionSync : public QObject {
    Q_OBJECT
private slots:
    void inventoryRules();
    void stateFile_data();
    void stateFile();
    void unreadableStateIsEmpty();
    void largeStateReadsBack_data();
    void largeStateReadsBack();
    void unchangedStateIsNotWritten();
    void pass_data();
    void pass();
    void copyKeepsTimeAndBytes();
    void tombstones();
    void rememberedPathsInNoFolder_data();
    void rememberedPathsInNoFolder();
    void published();
    void saveFailure();
    void brokenSourcesAndDestinations();
    void permissionDenied();
    void neverWritesIntoRunningFolder();
    void copiesArriveWhole();
    void createdModes_data();
    void createdModes();
    void linksLeftAlone_data();
    void linksLeftAlone();
    void specialSessionFiles_data();
    void specialSessionFiles();
    void unreadableState_data();
    void unreadableState();
    void keptAsideStateRestored();
    void changedCopiesKept();
    void leftoversRemoved();
    void namesNotUtf8();
    void killedPasses();
};

void TestSessionSync::inventoryRules()
{
    Fixture f;
    f.addFolder("A");
    for (const QString& rel :
         {QString("acct1/org1/local_one.json"), QString("acct1/org1/scheduled-tasks.json"),
          QString("acct1/local_two.json"), QString("acct1/org1/sub/local_three.json"),
          QString(".hidden/org1/local_four.json"), QString("acct1/.org/local_five.json"),
          QString("acct1/org1/.local_six.json"), QString("acct1/org1/Local_one.json"),
          QString("acct1/org1/local_one.JSON"), QString("acct1/org1/local_.json")})
        f.put("A", rel, "x", kBase);
    TestEnv::write(f.url("A") + "/claude-code-sessions/plainfile", "not a folder");
    TestEnv::write(f.url("A") + "/claude-code-sessions/acct2/plainfile", "not a folder");

    const auto inv = SessionSync::inventory(f.url("A"));
    QCOMPARE(QSet<QString>(inv.keyBegin(), inv.keyEnd()),
             (QSet<QString>{"acct1/org1/local_one.json", "acct1/org1/local_.json"}));
    QCOMPARE(inv.value("acct1/org1/local_one.json"), kBase);

    // Sub-second precision is kept.
    f.put("A", sessionPath("ns"), "x", kBase + 123456789);
    QCOMPARE(SessionSync::inventory(f.url("A")).value(sessionPath("ns")), kBase + 123456789);

    QVERIFY(SessionSync::inventory(f.url("none")).isEmpty());
    f.addFolder("E");
    QVERIFY(SessionSync::inventory(f.url("E")).isEmpty());
    TestEnv::write(f.url("F") + "/claude-code-sessions", "a file where the folder should be");
    QVERIFY(SessionSync::inventory(f.url("F")).isEmpty());
}

void TestSessionSync::stateFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("tombstone"); // one tombstone of key "\/k" expected, or ""

    // clang-format off
    QTest::newRow("escaped solidus") << QByteArray(R"({"seen":{"\/k":["a\/b\/local_x.json"]},"tombstones":{"\/k":["a\/b\/local_y.json"]}})") << true << "a/b/local_y.json";
    QTest::newRow("plain solidus") << QByteArray(R"({"seen":{},"tombstones":{"/k":["a/b/local_y.json"]},"extra":1})") << true << "a/b/local_y.json";
    QTest::newRow("only seen") << QByteArray(R"({"seen":{}})") << false << "";
    QTest::newRow("tombstones not an object") << QByteArray(R"({"seen":{},"tombstones":[]})") << false << "";
    QTest::newRow("path not a string") << QByteArray(R"({"seen":{"/k":[1]},"tombstones":{}})") << false << "";
    QTest::newRow("list not an array") << QByteArray(R"({"seen":{"/k":"x"},"tombstones":{}})") << false << "";
    QTest::newRow("not JSON") << QByteArray("{\"seen\":") << false << "";
    QTest::newRow("top level array") << QByteArray("[]") << false << "";
    QTest::newRow("nested extra member") << QByteArray(R"({"x":{"seen":[1,{"y":null}]},"seen":{},"tombstones":{"/k":["p"]},"z":[[true]]})") << true << "p";
    QTest::newRow("named twice: the last") << QByteArray(R"({"seen":{},"tombstones":{"/k":["p"]},"tombstones":{"/k":["q"]}})") << true << "q";
    QTest::newRow("list in a list") << QByteArray(R"({"seen":{"/k":[["a"]]},"tombstones":{}})") << false << "";
    QTest::newRow("not UTF-8") << QByteArray("{\"seen\":{},\"tombstones\":{\"/k\":[\"\xff\"]}}") << false << "";
    QTest::newRow("trailing bytes") << QByteArray(R"({"seen":{},"tombstones":{}} {})") << false << "";
    // clang-format on
}

void TestSessionSync::stateFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, readable);
    QFETCH(QString, tombstone);
    const auto state = SyncStateFile::decode(bytes);
    QCOMPARE(state.has_value(), readable);
    if (!readable)
        return;
    QCOMPARE(state->tombstones.value("/k"), QSet<QString>{tombstone});
    // Written compactly with every solidus escaped, and read back the same.
    const QByteArray encoded = SyncStateFile::encode(*state);
    QVERIFY(!encoded.contains('\n') && !encoded.contains(' '));
    QVERIFY(!encoded.contains("\"/") && encoded.contains("\\/k"));
    QCOMPARE(SyncStateFile::decode(encoded), state);
}

void TestSessionSync::unreadableStateIsEmpty()
{
    // A tombstone keeps x out of B, unless the state file that holds it is unusable.
    for (const bool usable : {true, false}) {
        Fixture f;
        f.build("A:x@100|B");
        const QString stateFile = f.dir.path() + "/state.json";
        const QString b = QString(f.url("B")).replace("/", "\\/");
        TestEnv::write(stateFile, usable
                                      ? QByteArray("{\"seen\":{},\"tombstones\":{\"" + b.toUtf8() +
                                                   "\":[\"acct1\\/org1\\/local_x.json\"]}}")
                                      : QByteArray("{\"tombstones\":{\"" + b.toUtf8() +
                                                   "\":[\"acct1\\/org1\\/local_x.json\"]}}"));
        SessionSync sync(stateFile, wallClock());
        QCOMPARE(sync.sessionCount(), 0);
        QVERIFY(!sync.lastSync());
        f.folders = {{f.url("A"), f.url("A")}, {f.url("B"), f.url("B")}};
        QCOMPARE(sync.sync(f.folders, {}, std::nullopt), usable ? 0 : 1);
    }
}

void TestSessionSync::largeStateReadsBack_data()
{
    QTest::addColumn<int>("folders");
    QTest::newRow("6 folders") << 6;
    QTest::newRow("10 folders") << 10;
}

// A state of 100,000 sessions in each of many folders is larger than any limit a small state
// would suggest: it is written, read back, and its tombstones still keep deleted sessions out.
void TestSessionSync::largeStateReadsBack()
{
    QFETCH(int, folders);
    Fixture f;
    f.build("A:x@100|B");
    for (int k = 2; k < folders; ++k)
        f.addFolder("Gone" + QString::number(k), false);
    const QString stateFile = f.dir.path() + "/state.json";
    SyncState state;
    for (int k = 0; k < folders; ++k) {
        QSet<QString>& seen = state.seen[f.folders[k].key];
        seen.reserve(100000);
        const auto id = [](int a, int b) {
            return QUuid(uint(a), 1, 2, 3, 4, 5, 6, 7, 8, 9, uchar(b)).toString(QUuid::WithoutBraces);
        };
        for (int i = 0; i < 100000; ++i)
            seen.insert(id(i, 0) + '/' + id(k, 1) + "/local_" + id(i, k) + ".json");
    }
    state.tombstones["B"] = {sessionPath("x")};
    const QByteArray encoded = SyncStateFile::encode(state);
    QVERIFY2(encoded.size() > 64 << 20, qPrintable(QString::number(encoded.size())));
    TestEnv::write(stateFile, encoded);

    SessionSync sync(stateFile, wallClock());
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 0);
    QVERIFY(f.describe().startsWith("A:x=A|B|"));
    // What the pass saved is read back whole: every folder's sessions, B's tombstone among them.
    const auto saved = SyncStateFile::decode(TestEnv::read(stateFile));
    QVERIFY(saved);
    QCOMPARE(saved->seen.size(), folders);
    QVERIFY(saved->tombstones.value("B").contains(sessionPath("x")));
}

// A pass that changes nothing leaves the state file as it is; one that finds it gone writes it.
void TestSessionSync::unchangedStateIsNotWritten()
{
    Fixture f;
    f.build("A:x@100|B");
    const QString stateFile = f.dir.path() + "/state.json";
    const auto inode = [&] {
        struct stat st;
        return ::lstat(QFile::encodeName(stateFile).constData(), &st) == 0 ? st.st_ino : 0;
    };
    SessionSync sync(stateFile, wallClock());
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1);
    const ino_t written = inode();
    QVERIFY(written);
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 0);
    QCOMPARE(inode(), written);
    {
        // Nor does a new start that reads it.
        SessionSync again(stateFile, wallClock());
        QCOMPARE(again.sync(f.folders, {}, std::nullopt), 0);
        QCOMPARE(inode(), written);
    }
    QVERIFY(QFile::remove(stateFile));
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 0);
    QVERIFY(SyncStateFile::decode(TestEnv::read(stateFile)));
}

void TestSessionSync::pass_data()
{
    QTest::addColumn<QString>("world");
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("targets"); // "*" for none given
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("copied");
    QTest::addColumn<int>("count");

    // clang-format off
    QTest::newRow("equal times: nothing copied") << "A:x@100|B:x@100" << "" << "*" << "A:x=A|B:x=B" << 0 << 1;
    QTest::newRow("0.5 s older is left alone") << "A:x@100|B:x@99.5" << "" << "*" << "A:x=A|B:x=B" << 0 << 1;
    QTest::newRow("1.5 s older is replaced") << "A:x@100|B:x@98.5" << "" << "*" << "A:x=A|B:x=A" << 1 << 1;
    QTest::newRow("newest copy never overwritten") << "A:x@90|B:x@100|C:x@95" << "" << "*" << "A:x=B|B:x=B|C:x=B" << 2 << 1;
    QTest::newRow("missing copied, tie goes to the first folder") << "A:x@100,y@5|B:x@100|C" << "" << "*" << "A:x=A,y=A|B:x=B,y=A|C:x=A,y=A" << 3 << 2;
    QTest::newRow("session only in a running folder") << "A:x@100|B|C" << "A" << "*" << "A:x=A|B:x=A|C:x=A" << 2 << 1;
    QTest::newRow("running folder gets nothing") << "A:x@100|B:y@1|C" << "B" << "*" << "A:x=A,y=B|B:y=B|C:x=A,y=B" << 3 << 2;
    QTest::newRow("one target") << "A:x@100|B|C:y@3" << "" << "B" << "A:x=A|B:x=A,y=C|C:y=C" << 2 << 2;
    QTest::newRow("running and target: not written") << "A:x@100|B" << "B" << "B" << "A:x=A|B" << 0 << 1;
    QTest::newRow("empty target set allows none") << "A:x@100|B" << "" << "" << "A:x=A|B" << 0 << 1;
    QTest::newRow("missing data folder is no destination") << "A:x@100|B-" << "" << "*" << "A:x=A|B-" << 0 << 1;
    QTest::newRow("no folders") << "" << "" << "*" << "" << 0 << 0;
    // clang-format on
}

void TestSessionSync::pass()
{
    QFETCH(QString, world);
    QFETCH(QString, running);
    QFETCH(QString, targets);
    QFETCH(QString, after);
    QFETCH(int, copied);
    QFETCH(int, count);
    Fixture f;
    f.build(world);
    SessionSync sync(f.dir.path() + "/state.json", wallClock());
    const auto t = targets == "*" ? std::nullopt : std::optional(setOf(targets));
    QCOMPARE(sync.sync(f.folders, setOf(running), t), copied);
    QCOMPARE(f.describe(), after);
    QCOMPARE(sync.sessionCount(), count);
    // A second pass finds nothing more to do.
    QCOMPARE(sync.sync(f.folders, setOf(running), t), 0);
}

void TestSessionSync::copyKeepsTimeAndBytes()
{
    Fixture f;
    f.build("A|B");
    const QByteArray bytes("{\"binary\":\"\x00\xff\"}", 15);
    f.put("A", sessionPath("x"), bytes, kBase + 987654321);
    SessionSync sync(f.dir.path() + "/state.json", wallClock());
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1);
    QCOMPARE(TestEnv::read(f.file("B", sessionPath("x"))), bytes);
    QCOMPARE(SessionSync::inventory(f.url("B")).value(sessionPath("x")), kBase + 987654321);
    // No temporary file is left beside it.
    QCOMPARE(
        QDir(f.url("B") + "/claude-code-sessions/acct1/org1").entryList(QDir::Files | QDir::Hidden),
        QStringList{"local_x.json"});
}

void TestSessionSync::tombstones()
{
    Fixture f;
    f.build("A:x@100|B:x@100|C:x@100");
    const QString stateFile = f.dir.path() + "/state.json";
    {
        SessionSync sync(stateFile, wallClock());
        sync.sync(f.folders, {}, std::nullopt);
    }
    QFile::remove(f.file("B", sessionPath("x")));
    f.addFolder("D");
    // A new process: the memory comes from the state file.
    SessionSync sync(stateFile, wallClock());
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1);
    QCOMPARE(f.describe(), "A:x=A|B|C:x=C|D:x=A");
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 0);
    const auto state = SyncStateFile::decode(TestEnv::read(stateFile));
    QCOMPARE(state->tombstones.value("B"), QSet<QString>{sessionPath("x")});
    QCOMPARE(state->seen.value("D"), QSet<QString>{sessionPath("x")});

    // A pass without B forgets it; when B comes back, it is filled again.
    const auto withoutB = QList<SessionSync::Folder>{f.folders[0], f.folders[2], f.folders[3]};
    sync.sync(withoutB, {}, std::nullopt);
    QVERIFY(!SyncStateFile::decode(TestEnv::read(stateFile))->tombstones.contains("B"));
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1);
    QCOMPARE(f.describe(), "A:x=A|B:x=A|C:x=C|D:x=A");

    // A folder whose data folder vanished turns what it held into tombstones.
    QDir(f.url("D")).removeRecursively();
    sync.sync(f.folders, {}, std::nullopt);
    QDir().mkpath(f.url("D"));
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 0);
}

void TestSessionSync::rememberedPathsInNoFolder_data()
{
    QTest::addColumn<int>("gone");    // sessions Work and Ext were seen with that are now nowhere
    QTest::addColumn<QString>("ext"); // how Ext stands at the first start: "missing" or "empty"
    QTest::addColumn<bool>("workKeeps"); // Work still holds local_keep.json

    // clang-format off
    QTest::newRow("one path, Ext missing") << 1 << "missing" << true;
    QTest::newRow("one path, Ext empty") << 1 << "empty" << true;
    QTest::newRow("one path, no session left anywhere") << 1 << "missing" << false;
    QTest::newRow("many paths, Ext missing") << 1000 << "missing" << true;
    QTest::newRow("many paths, no session left anywhere") << 1000 << "empty" << false;
    QTest::newRow("100 000 paths, Ext missing") << 100000 << "missing" << true;
    // clang-format on
}

void TestSessionSync::rememberedPathsInNoFolder()
{
    // The state of an earlier run says Work and Ext held local_keep.json and the gone sessions.
    // Since then the gone ones were deleted from Work, and Ext's folder is missing or emptied.
    QFETCH(int, gone);
    QFETCH(QString, ext);
    QFETCH(bool, workKeeps);
    Fixture f;
    f.addFolder("Work");
    f.addFolder("Ext", ext != "missing");
    const QString keep = "a/b/local_keep.json";
    QStringList goneNames;
    for (int i = 0; i < gone; ++i)
        goneNames.append(gone == 1 ? QString("a/b/local_gone.json")
                                   : QString("a/b/local_gone%1.json").arg(i));
    const QSet<QString> goneSet(goneNames.begin(), goneNames.end());
    const QSet<QString> held = goneSet + QSet<QString>{keep};
    if (workKeeps)
        f.put("Work", keep, "Work", kBase);
    const QString stateFile = f.dir.path() + "/store/session-sync.json";
    SyncState before;
    before.seen = {{"Work", held}, {"Ext", held}};
    TestEnv::write(stateFile, SyncStateFile::encode(before));

    // The start's pass records every one of them as deleted, in both folders.
    SessionSync sync(stateFile, wallClock());
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 0);
    QCOMPARE(sync.sessionCount(), workKeeps ? 1 : 0);
    const auto state = SyncStateFile::decode(TestEnv::read(stateFile));
    QVERIFY(state);
    QCOMPARE(state->tombstones.value("Work"), workKeeps ? goneSet : held);
    QCOMPARE(state->tombstones.value("Ext"), held);
    QCOMPARE(state->seen.value("Work"), workKeeps ? QSet<QString>{keep} : QSet<QString>{});
    QCOMPARE(state->seen.value("Ext"), QSet<QString>{});

    // Ext comes back holding gone sessions (the first, a middle and the last one named): none of
    // them goes back into Work, and Ext does not get local_keep.json back either.
    QSet<QString> back;
    for (const int i : {0, gone / 2, gone - 1})
        back.insert(goneNames[i]);
    for (const QString& path : back)
        f.put("Ext", path, "Ext", kBase + 10 * kSecond);
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 0);
    const auto work = SessionSync::inventory(f.url("Work"));
    QCOMPARE(QSet<QString>(work.keyBegin(), work.keyEnd()),
             workKeeps ? QSet<QString>{keep} : QSet<QString>{});
    const auto extNow = SessionSync::inventory(f.url("Ext"));
    QCOMPARE(QSet<QString>(extNow.keyBegin(), extNow.keyEnd()), back);

    // And so it stays in a new run that starts from the saved state.
    SessionSync again(stateFile, wallClock());
    QCOMPARE(again.sync(f.folders, {}, std::nullopt), 0);
    QCOMPARE(SessionSync::inventory(f.url("Work")).size(), workKeeps ? 1 : 0);
}

void TestSessionSync::published()
{
    Fixture f;
    f.build("A:x@1,y@2|B");
    SessionSync sync(f.dir.path() + "/state.json", wallClock());
    QSignalSpy count(&sync, &SessionSync::sessionCountChanged);
    QSignalSpy last(&sync, &SessionSync::lastSyncChanged);
    const QDateTime before = QDateTime::currentDateTime();
    sync.sync(f.folders, {}, std::nullopt);
    QCOMPARE(sync.sessionCount(), 2);
    QCOMPARE(count.size(), 1);
    QCOMPARE(last.size(), 1);
    QVERIFY(sync.lastSync() && *sync.lastSync() >= before);
    // With targets, every folder is still counted and remembered.
    sync.sync(f.folders, {}, QSet<QString>{});
    QCOMPARE(sync.sessionCount(), 2);
    sync.sync({}, {}, std::nullopt);
    QCOMPARE(sync.sessionCount(), 0);
    QCOMPARE(TestEnv::read(f.dir.path() + "/state.json"), "{\"seen\":{},\"tombstones\":{}}");
}

void TestSessionSync::saveFailure()
{
    Fixture f;
    f.build("A:x@1|B");
    TestEnv::write(f.dir.path() + "/blocked", "a file where the state folder should be");
    SessionSync sync(f.dir.path() + "/blocked/state.json", wallClock());
    SystemLog::Capture capture;
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1);
    QCOMPARE(sync.sessionCount(), 1);
    QVERIFY(sync.lastSync());
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().startsWith("Tovali: could not save sync state: "));
}

void TestSessionSync::brokenSourcesAndDestinations()
{
    Fixture f;
    f.build("A:x@100,y@100|B|C");
    // A folder in a session file's place is no session.
    QFile::remove(f.file("A", sessionPath("x")));
    QDir().mkpath(f.file("A", sessionPath("x")));
    // A destination with a file where its sessions folder should be.
    TestEnv::write(f.url("B") + "/claude-code-sessions", "in the way");

    SessionSync sync(f.dir.path() + "/state.json", wallClock());
    SystemLog::Capture capture;
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1); // y into C
    QCOMPARE(TestEnv::read(f.file("C", sessionPath("y"))), "A");
    QVERIFY(!QFileInfo::exists(f.file("C", sessionPath("x"))));
    // Each line names the path and the reason.
    QCOMPARE(capture.lines(),
             (QStringList{"Tovali: left out of sharing: " + f.file("A", sessionPath("x")) +
                              " is a folder, not a regular file",
                          "Tovali: session copy failed " + sessionPath("y") + ": could not open " +
                              f.url("B") +
                              "/claude-code-sessions: it is not a folder (a "
                              "regular file)"}));
    // The failed copy does not count as seen in B, so it is no tombstone later.
    QCOMPARE(SyncStateFile::decode(TestEnv::read(f.dir.path() + "/state.json"))->seen.value("B"),
             QSet<QString>{});
}

void TestSessionSync::permissionDenied()
{
    // Permission checks do not bind root, so the pass runs in a child with an ordinary user's ids.
    if (geteuid() != 0)
        QSKIP("needs root to switch to an unprivileged user");
    Fixture f;
    QFile::setPermissions(f.dir.path(), QFileDevice::Permissions(0x7755));
    f.build("A:x@100,y@100|B:z@50|C|D");
    const auto mode = [](const QString& path, mode_t m) { QCOMPARE(::chmod(path.toUtf8(), m), 0); };
    // B: its sessions folder may be read but not written; C: writable; A's acct folder unlistable
    // for y's sibling; D: the data folder itself not writable and empty.
    for (const QString& dir : {f.url("A"), f.url("A") + "/claude-code-sessions",
                               f.url("A") + "/claude-code-sessions/acct1",
                               f.url("A") + "/claude-code-sessions/acct1/org1"})
        mode(dir, 0755);
    QDir().mkpath(f.url("A") + "/claude-code-sessions/secret/org1");
    f.put("A", "secret/org1/local_hidden.json", "A", kBase);
    mode(f.url("A") + "/claude-code-sessions/secret", 0000);
    for (const QString& dir : {f.url("B"), f.url("B") + "/claude-code-sessions",
                               f.url("B") + "/claude-code-sessions/acct1",
                               f.url("B") + "/claude-code-sessions/acct1/org1"})
        mode(dir, 0555);
    mode(f.url("C"), 0777);
    mode(f.url("D"), 0555);
    const QString stateDir = f.dir.path() + "/state";
    QDir().mkpath(stateDir);
    mode(stateDir, 0777);

    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(10);
        SessionSync sync(stateDir + "/state.json", wallClock());
        SystemLog::Capture capture;
        const int copied = sync.sync(f.folders, {}, std::nullopt);
        int lines = 0;
        for (const QString& line : capture.lines())
            lines += line.startsWith("Tovali: session copy failed ") ? 1 : 0;
        // Refused: x and y into B, x, y and z into D, z into A (its folders are root's). C gets
        // all three; the session behind the unlistable folder is not seen at all.
        _exit(copied == 3 && lines == 6 && sync.sessionCount() == 3 ? 0 : 20 + copied);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // Read as root here, so the unlistable folder shows; C did not get its session.
    QCOMPARE(f.describe(), "A:x=A,y=A,hidden=A|B:z=B|C:x=A,y=A,z=B|D");
    mode(f.url("A") + "/claude-code-sessions/secret", 0755);
}

void TestSessionSync::neverWritesIntoRunningFolder()
{
    Fixture f;
    QString world = "A:";
    for (int i = 0; i < 50; ++i)
        world += QString("a%1@%2,").arg(i).arg(i);
    world += "|R:";
    for (int i = 0; i < 50; ++i)
        world += QString("r%1@%2,").arg(i).arg(i);
    world += "|B";
    f.build(world);
    // R also holds an older copy of one of A's sessions, which a non-running folder would replace.
    f.put("R", sessionPath("a7"), "R", kBase);

    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(fd >= 0);
    const uint32_t mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                          IN_ATTRIB | IN_DELETE;
    QDirIterator it(f.url("R"), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QVERIFY(inotify_add_watch(fd, f.url("R").toUtf8(), mask) >= 0);
    while (it.hasNext())
        QVERIFY(inotify_add_watch(fd, it.next().toUtf8(), mask) >= 0);

    SessionSync sync(f.dir.path() + "/state.json", wallClock());
    QCOMPARE(sync.sync(f.folders, {"R"}, std::nullopt), 150);

    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    const int error = errno;
    close(fd);
    QCOMPARE(n, ssize_t(-1));
    QCOMPARE(error, EAGAIN);
}

// A session the folder lacks arrives under its own name at once, with no temporary file beside
// it; one that replaces an older copy is written beside it and renamed over it.
void TestSessionSync::copiesArriveWhole()
{
    Fixture f;
    f.build("A:x@100,y@100|B:y@50");
    const QByteArray folder = QFile::encodeName(f.url("B") + "/claude-code-sessions/acct1/org1");
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(fd >= 0);
    const auto closeWatch = qScopeGuard([fd] { ::close(fd); });
    QVERIFY(inotify_add_watch(fd, folder.constData(), IN_CREATE | IN_MOVED_TO) >= 0);

    SessionSync sync(f.dir.path() + "/state.json", wallClock());
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 2);

    QStringList events;
    alignas(inotify_event) char buf[4096];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
        const QString name = QFile::decodeName(event->name);
        events.append(QString(event->mask & IN_CREATE ? "create " : "moved ") +
                      (DirFiles::isTemporaryName(event->name) ? "temporary" : name));
        at += ssize_t(sizeof(inotify_event)) + event->len;
    }
    events.sort();
    QCOMPARE(events, QStringList({"create local_x.json", "create temporary", "moved local_y.json"}));
    QCOMPARE(f.describe(), "A:x=A,y=A|B:x=A,y=A");
}

void TestSessionSync::createdModes_data()
{
    QTest::addColumn<int>("source");   // the source copy's mode
    QTest::addColumn<int>("replaced"); // the mode of the copy it replaces, 0 for none
    QTest::addColumn<int>("mask");     // the process's umask while the pass runs
    QTest::addColumn<int>("copy");     // the mode the copy gets

    // A copy is never more open than its owner's own bits of the source, under the umask.
    // clang-format off
    QTest::newRow("0600 source") << 0600 << 0 << 022 << 0600;
    QTest::newRow("0640 source") << 0640 << 0 << 022 << 0600;
    QTest::newRow("0644 source") << 0644 << 0 << 022 << 0600;
    QTest::newRow("0666 source, umask 077") << 0666 << 0 << 077 << 0600;
    QTest::newRow("0400 source") << 0400 << 0 << 022 << 0400;
    QTest::newRow("0660 source, umask 007") << 0660 << 0 << 007 << 0600;
    QTest::newRow("0644 over 0600") << 0644 << 0600 << 022 << 0600;
    QTest::newRow("0640 over 0604") << 0640 << 0604 << 022 << 0600;
    QTest::newRow("0600 over 0644") << 0600 << 0644 << 022 << 0600;
    QTest::newRow("0600 over 0400") << 0600 << 0400 << 022 << 0400;
    // clang-format on
}

void TestSessionSync::createdModes()
{
    QFETCH(int, source);
    QFETCH(int, replaced);
    QFETCH(int, mask);
    QFETCH(int, copy);
    const mode_t oldMask = ::umask(022);
    Fixture f;
    f.addFolder("A");
    f.addFolder("B");
    QVERIFY(!SessionFiles::writeWithTime(f.file("A", sessionPath("x")), "A", kBase + 100 * kSecond,
                                         mode_t(source)));
    if (replaced)
        QVERIFY(!SessionFiles::writeWithTime(f.file("B", sessionPath("x")), "B", kBase,
                                             mode_t(replaced)));
    ::umask(mode_t(mask));
    SessionSync sync(f.dir.path() + "/store/state.json", wallClock());
    const int copied = sync.sync(f.folders, {}, std::nullopt);
    ::umask(oldMask);
    QCOMPARE(copied, 1);
    QCOMPARE(modeOf(f.file("B", sessionPath("x"))), mode_t(copy));
    if (!replaced) {
        // The pass made B's sessions folders.
        for (const QString& dir : {QString(), QString("/acct1"), QString("/acct1/org1")})
            QCOMPARE(modeOf(f.url("B") + "/claude-code-sessions" + dir), mode_t(0700));
        return;
    }
    // The first pass of a run keeps what it replaces, in folders of its own.
    const QString kept = sync.keptCopiesFolder();
    for (const QString& dir :
         {QString(), QString("/B"), QString("/B/acct1"), QString("/B/acct1/org1")})
        QCOMPARE(modeOf(kept + dir), mode_t(0700));
    const QStringList files = QDir(kept + "/B/acct1/org1").entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QCOMPARE(modeOf(kept + "/B/acct1/org1/" + files.first()), mode_t(0600));
}

void TestSessionSync::linksLeftAlone_data()
{
    QTest::addColumn<QString>("link"); // which part of B's tree is a link to the outside folder
    QTest::addColumn<bool>("followed");

    // clang-format off
    QTest::newRow("claude-code-sessions") << "claude-code-sessions" << false;
    QTest::newRow("account folder") << "claude-code-sessions/acct1" << false;
    QTest::newRow("org folder") << "claude-code-sessions/acct1/org1" << false;
    QTest::newRow("session files") << "claude-code-sessions/acct1/org1/local_x.json" << false;
    QTest::newRow("the data folder itself") << "" << true;
    // clang-format on
}

void TestSessionSync::linksLeftAlone()
{
    QFETCH(QString, link);
    QFETCH(bool, followed);
    Fixture f;
    f.build("A:x@100");
    // The outside folder looks like the part of the tree the link stands for, with a private
    // file in it that a pass must never read.
    const QString outside = f.dir.path() + "/outside";
    const QString secret = "claude-code-sessions/" + sessionPath("secret");
    const bool files = link.endsWith(".json");
    if (files)
        TestEnv::write(outside, "private");
    else
        TestEnv::write(outside + "/" + (link.isEmpty() ? secret : secret.mid(link.size() + 1)),
                       "private");
    if (link.isEmpty()) {
        QVERIFY(QFile::link(outside, f.url("B")));
    } else {
        QDir().mkpath(f.url("B") + "/" + QFileInfo(link).path());
        QVERIFY(QFile::link(outside, f.url("B") + "/" + link));
        // Both a session that A has and one that only B would have point outside.
        if (files)
            QVERIFY(QFile::link(outside, f.url("B") + "/" + secret));
    }
    f.folders.append({"B", f.url("B")});
    const auto snapshot = [&] {
        QStringList files;
        QDirIterator it(outside, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.append(path + "=" + TestEnv::read(path) + "@" +
                         QString::number(QFileInfo(path).lastModified().toMSecsSinceEpoch()));
        }
        if (QFileInfo(outside).isFile())
            files.append(TestEnv::read(outside));
        files.sort();
        return files;
    };
    const QStringList before = snapshot();
    const QString target = link.isEmpty() ? f.url("B") : f.url("B") + "/" + link;

    SessionSync sync(f.dir.path() + "/state.json", wallClock());
    SystemLog::Capture capture;
    const int copied = sync.sync(f.folders, {}, std::nullopt);
    QCOMPARE(QFile::symLinkTarget(target), outside);
    if (followed) {
        // A data folder kept elsewhere takes part like any other.
        QCOMPARE(copied, 2);
        QCOMPARE(TestEnv::read(outside + "/claude-code-sessions/" + sessionPath("x")), "A");
        QCOMPARE(TestEnv::read(f.file("A", sessionPath("secret"))), "private");
        QVERIFY(capture.lines().isEmpty());
        return;
    }
    QCOMPARE(copied, 0);
    QCOMPARE(snapshot(), before);
    QVERIFY(!QFileInfo::exists(f.file("A", sessionPath("secret"))));
    QVERIFY(!capture.lines().isEmpty());
    for (const QString& line : capture.lines())
        QVERIFY2(line.contains("symbolic link"), qPrintable(line));
    // Said once, not on every pass.
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 0);
    QCOMPARE(snapshot(), before);
    QCOMPARE(capture.lines().size(), files ? 2 : 1);
}

void TestSessionSync::specialSessionFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line"); // what the log says about it

    // clang-format off
    QTest::newRow("FIFO") << "fifo" << "is a FIFO, not a regular file";
    QTest::newRow("link to /dev/zero") << "dev zero" << "is a symbolic link, not a regular file";
    QTest::newRow("file past the limit") << "large" << "session copy failed acct1/org1/local_x.json: could not read";
    // clang-format on
}

void TestSessionSync::specialSessionFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    Fixture f;
    f.build("A:y@100|B");
    Planted::plant(f.file("A", sessionPath("x")), kind, SessionFiles::kSizeLimit + 1);
    // In a child under a deadline: a pass that hangs on the file fails here.
    const int result = Forked::run([&] {
        SessionSync sync(f.dir.path() + "/state.json", wallClock());
        SystemLog::Capture capture;
        const int copied = sync.sync(f.folders, {}, std::nullopt);
        const QStringList lines = capture.lines();
        return Forked::expect(
            copied == 1 && lines.size() == 1 && lines.first().contains(line),
            QStringLiteral("copied %1, log: %2").arg(copied).arg(lines.join('|')));
    });
    QCOMPARE(result, 0);
    QCOMPARE(SessionSync::inventory(f.url("B")).keys(), QStringList{sessionPath("y")});
}

void TestSessionSync::unreadableState_data()
{
    QTest::addColumn<QString>("state");    // what stands in the state file's place
    QTest::addColumn<QString>("previous"); // "good", "none" or what stands in its place
    QTest::addColumn<bool>("deletedStays");

    // clang-format off
    QTest::newRow("garbage, good previous") << "garbage" << "good" << true;
    QTest::newRow("FIFO, good previous") << "fifo" << "good" << true;
    QTest::newRow("link to /dev/zero, good previous") << "dev zero" << "good" << true;
    QTest::newRow("past the limit, good previous") << "large" << "good" << true;
    QTest::newRow("folder, good previous") << "folder" << "good" << true;
    QTest::newRow("dangling link, good previous") << "dangling" << "good" << true;
    QTest::newRow("garbage, no previous") << "garbage" << "none" << false;
    QTest::newRow("FIFO, FIFO previous") << "fifo" << "fifo" << false;
    QTest::newRow("FIFO, dangling previous") << "fifo" << "dangling" << false;
    // clang-format on
}

void TestSessionSync::unreadableState()
{
    QFETCH(QString, state);
    QFETCH(QString, previous);
    QFETCH(bool, deletedStays);
    Fixture f;
    f.build("A:x@100|B");
    const QString stateFile = f.dir.path() + "/store/session-sync.json";
    const QString previousFile = f.dir.path() + "/store/session-sync.previous.json";
    {
        SessionSync sync(stateFile, wallClock());
        sync.sync(f.folders, {}, std::nullopt);
        QVERIFY(QFile::remove(f.file("B", sessionPath("x"))));
        sync.sync(f.folders, {}, std::nullopt); // the deletion is a tombstone now
        // and in the previous file too, once a change makes the state file written again
        f.put("A", sessionPath("y"), "A", kBase);
        sync.sync(f.folders, {}, std::nullopt);
    }
    QCOMPARE(SyncStateFile::decode(TestEnv::read(previousFile))->tombstones.value("B"),
             QSet<QString>{sessionPath("x")});
    QVERIFY(QFile::remove(stateFile));
    Planted::plant(stateFile, state, SessionSync::kStateFileLimit + 1);
    if (previous != "good") {
        QVERIFY(QFile::remove(previousFile));
        if (previous != "none")
            Planted::plant(previousFile, previous);
    }
    const mode_t stateType = Planted::typeAt(stateFile);

    const int result = Forked::run([&] {
        SystemLog::Capture capture;
        SessionSync sync(stateFile, wallClock());
        const int copied = sync.sync(f.folders, {}, std::nullopt);
        const QString log = capture.lines().join('\n');
        int failed = Forked::expect(copied == (deletedStays ? 0 : 1),
                                    QStringLiteral("copied %1").arg(copied));
        failed += Forked::expect(
            log.contains(deletedStays ? "using the previous state" : "may be copied back") &&
                log.contains("kept as"),
            log);
        return failed;
    });
    QCOMPARE(result, 0);
    // What stood there is kept aside as it was, and a good state file took its place.
    const QStringList kept =
        QDir(f.dir.path() + "/store")
            .entryList({"session-sync.unreadable-*.json"}, QDir::AllEntries | QDir::System);
    QCOMPARE(kept.size(), 1);
    QVERIFY(QRegularExpression("^session-sync\\.unreadable-\\d{8}T\\d{6}Z\\.json$")
                .match(kept.first())
                .hasMatch());
    QCOMPARE(Planted::typeAt(f.dir.path() + "/store/" + kept.first()), stateType);
    QVERIFY(SyncStateFile::decode(TestEnv::read(stateFile)));
    if (previous != "good" && previous != "none")
        QCOMPARE(QDir(f.dir.path() + "/store")
                     .entryList({"session-sync.previous.unreadable-*.json"}, QDir::System)
                     .size(),
                 1);
}

void TestSessionSync::keptAsideStateRestored()
{
    if (geteuid() != 0)
        QSKIP("needs root to switch to an unprivileged user");
    Fixture f;
    Forked::openUp(f.dir.path());
    f.build("A:x@100|B");
    for (QDirIterator it(f.dir.path(), QDirIterator::Subdirectories); it.hasNext();)
        QCOMPARE(
            ::lchown(QFile::encodeName(it.next()).constData(), Forked::kNobody, Forked::kNobody),
            0);
    const QString store = f.dir.path() + "/store";
    const QString stateFile = store + "/session-sync.json";

    // All as the user, for whom a file without read permission cannot be read.
    const int result = Forked::run(
        [&] {
            int failed = 0;
            {
                SessionSync sync(stateFile, wallClock());
                sync.sync(f.folders, {}, std::nullopt);
                QFile::remove(f.file("B", sessionPath("x")));
                sync.sync(f.folders, {}, std::nullopt);
            }
            ::chmod(QFile::encodeName(stateFile).constData(), 0);
            {
                SessionSync sync(stateFile, wallClock());
                failed += Forked::expect(sync.sync(f.folders, {}, std::nullopt) == 0,
                                         "the deleted session came back");
            }
            const QStringList kept = QDir(store).entryList({"session-sync.unreadable-*"});
            failed += Forked::expect(kept.size() == 1, "no file kept aside");
            if (failed)
                return failed;
            // The user gives the file its permissions back and moves it back in place, and no
            // previous state stands behind it any more.
            ::chmod(QFile::encodeName(store + "/" + kept.first()).constData(), 0600);
            QFile::remove(stateFile);
            QFile::remove(store + "/session-sync.previous.json");
            failed += Forked::expect(QFile::rename(store + "/" + kept.first(), stateFile),
                                     "could not restore");
            SystemLog::Capture capture;
            SessionSync sync(stateFile, wallClock());
            failed += Forked::expect(sync.sync(f.folders, {}, std::nullopt) == 0,
                                     "the deleted session came back after the restore");
            failed += Forked::expect(capture.lines().isEmpty(), capture.lines().join('|'));
            return failed;
        },
        Forked::kNobody);
    QCOMPARE(result, 0);
    QCOMPARE(f.describe(), "A:x=A|B");
}

void TestSessionSync::changedCopiesKept()
{
    Fixture f;
    f.build("A:x@100|B");
    const QString stateFile = f.dir.path() + "/store/session-sync.json";
    const QString keptDir = f.dir.path() + "/store/overwritten/B/acct1/org1";
    const auto kept = [&] {
        QStringList contents;
        QStringList names = QDir(keptDir).entryList({"local_x.json.*"}, QDir::Files);
        // Oldest first: by time, then by number within one second.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            const auto first = KeptCopies::parse(a.toUtf8());
            const auto second = KeptCopies::parse(b.toUtf8());
            return first && second ? *first < *second : a < b;
        });
        for (const QString& name : names) {
            if (!QRegularExpression("^local_x\\.json\\.\\d{8}T\\d{6}Z(-\\d+)?$")
                     .match(name)
                     .hasMatch())
                return QStringList{"unexpected name " + name};
            contents.append(TestEnv::read(keptDir + "/" + name));
        }
        return contents;
    };
    const auto at = [](int seconds) { return kBase + FileTime(seconds) * kSecond; };

    SessionSync sync(stateFile, wallClock());
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1);
    // A continued the session; B's copy is still the one this run wrote: simply replaced.
    f.put("A", sessionPath("x"), "A2", at(200));
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1);
    QCOMPARE(TestEnv::read(f.file("B", sessionPath("x"))), "A2");
    QCOMPARE(kept(), QStringList{});

    // B continued it too, A later still: B's own work is kept before A's copy replaces it.
    f.put("B", sessionPath("x"), "B3", at(300));
    f.put("A", sessionPath("x"), "A4", at(400));
    {
        SystemLog::Capture capture;
        QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1);
        QCOMPARE(TestEnv::read(f.file("B", sessionPath("x"))), "A4");
        QCOMPARE(kept(), QStringList{"B3"});
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY2(capture.lines().first().contains(keptDir + "/local_x.json."),
                 qPrintable(capture.lines().first()));
    }

    // A new run remembers the times the last one left: B's copy is still the one it wrote, so
    // it is simply replaced, with nothing logged.
    {
        SessionSync again(stateFile, wallClock());
        f.put("A", sessionPath("x"), "A5", at(500));
        SystemLog::Capture capture;
        QCOMPARE(again.sync(f.folders, {}, std::nullopt), 1);
        QCOMPARE(kept(), QStringList{"B3"});
        QCOMPARE(capture.lines(), QStringList{});
    }
    // B's copy changed while no Tovali ran: kept.
    f.put("B", sessionPath("x"), "B6", at(550));
    f.put("A", sessionPath("x"), "A7", at(560));
    {
        SessionSync again(stateFile, wallClock());
        QCOMPARE(again.sync(f.folders, {}, std::nullopt), 1);
        QCOMPARE(kept(), (QStringList{"B3", "B6"}));
    }
    // Times that cannot be read are kept aside, and every replaced copy counts as changed.
    const QString timesFile = f.dir.path() + "/store/session-sync.times.json";
    QVERIFY(SyncStateFile::decodeTimes(TestEnv::read(timesFile)));
    TestEnv::write(timesFile, "{\"times\":{\"B\":{\"acct1/org1/local_x.json\":7}}}");
    SessionSync again(stateFile, wallClock());
    f.put("A", sessionPath("x"), "A8", at(580));
    QCOMPARE(again.sync(f.folders, {}, std::nullopt), 1);
    QCOMPARE(kept(), (QStringList{"B3", "B6", "A7"}));
    QCOMPARE(QDir(f.dir.path() + "/store").entryList({"session-sync.times.unreadable-*.json"}).size(),
             1);
    QVERIFY(SyncStateFile::decodeTimes(TestEnv::read(timesFile)));

    // At most ten per session: the oldest go.
    QStringList expected{"B3", "B6", "A7"};
    for (int i = 0; i < 12; ++i) {
        f.put("B", sessionPath("x"), "B" + QByteArray::number(i), at(600 + 10 * i));
        f.put("A", sessionPath("x"), "A" + QByteArray::number(i), at(605 + 10 * i));
        QCOMPARE(again.sync(f.folders, {}, std::nullopt), 1);
        expected.append("B" + QString::number(i));
    }
    QCOMPARE(kept(), expected.mid(expected.size() - KeptCopies::kPerSession));

    // None older than 30 days: the next run drops an old one and keeps a recent one.
    const auto stamp = [](int daysAgo) {
        return QDateTime::currentDateTimeUtc().addDays(-daysAgo).toString("yyyyMMdd'T'HHmmss'Z'");
    };
    TestEnv::write(keptDir + "/local_y.json." + stamp(31), "old");
    TestEnv::write(keptDir + "/local_y.json." + stamp(29), "recent");
    SessionSync third(stateFile, wallClock());
    third.sync(f.folders, {}, std::nullopt);
    QCOMPARE(QDir(keptDir).entryList({"local_y.json.*"}, QDir::Files),
             QStringList{"local_y.json." + stamp(29)});
    // Kept copies are never shared.
    QCOMPARE(f.describe(), "A:x=A11|B:x=A11");
}

void TestSessionSync::leftoversRemoved()
{
    Fixture f;
    f.build("A:x@100|B:x@100|R:x@100");
    const QString store = f.dir.path() + "/store";
    const auto leftover = [&](const QString& dir, const QString& name, int age) {
        TestEnv::write(dir + "/" + name, "half a");
        Planted::age(dir + "/" + name, age);
        return dir + "/" + name;
    };
    const QString org = "/claude-code-sessions/acct1/org1";
    const QString old = leftover(f.url("B") + org, ".tovali-old.tmp", 120);
    const QString fresh = leftover(f.url("B") + org, ".tovali-fresh.tmp", 5);
    const QString notOurs = leftover(f.url("B") + org, ".other-old.tmp", 120);
    const QString running = leftover(f.url("R") + org, ".tovali-old.tmp", 120);
    const QString inStore = leftover(store, ".tovali-old.tmp", 120);

    SessionSync sync(store + "/session-sync.json", wallClock());
    sync.sync(f.folders, {"R"}, std::nullopt);
    QVERIFY(!QFileInfo::exists(old));
    QVERIFY(QFileInfo::exists(fresh)); // perhaps still being written
    QVERIFY(QFileInfo::exists(notOurs));
    QVERIFY(QFileInfo::exists(running)); // a running app's folder is never touched
    QVERIFY(!QFileInfo::exists(inStore));
}

void TestSessionSync::namesNotUtf8()
{
    Fixture f;
    f.build("A:x@100|B");
    const QByteArray org = QFile::encodeName(f.url("A") + "/claude-code-sessions/acct1/org1/");
    for (const QByteArray& name : {QByteArray("local_\xff.json"), QByteArray("local_\xfe.json")}) {
        const int fd = ::open(org + name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    const QByteArray odd = QFile::encodeName(f.url("A") + "/claude-code-sessions/") + "acct\xff";
    QCOMPARE(::mkdir(odd, 0755), 0);
    QCOMPARE(::mkdir(odd + "/org1", 0755), 0);
    ::close(::open(odd + "/org1/local_y.json", O_WRONLY | O_CREAT | O_EXCL, 0644));

    SessionSync sync(f.dir.path() + "/state.json", wallClock());
    SystemLog::Capture capture;
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1);
    QCOMPARE(f.describe(), "A:x=A|B:x=A");
    QCOMPARE(sync.sessionCount(), 1);
    QVERIFY(!TestEnv::read(f.dir.path() + "/state.json").contains("\xef\xbf\xbd"));
    QStringList lines = capture.lines();
    lines.sort();
    const QString sessions = f.url("A") + "/claude-code-sessions/";
    QCOMPARE(lines,
             (QStringList{"Tovali: left out of sharing: " + sessions +
                              "acct1/org1/local_\\xfe.json has a name that is not valid UTF-8",
                          "Tovali: left out of sharing: " + sessions +
                              "acct1/org1/local_\\xff.json has a name that is not valid UTF-8",
                          "Tovali: left out of sharing: " + sessions +
                              "acct\\xff has a name that is not valid UTF-8"}));
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 0);
    QCOMPARE(capture.lines().size(), 3);
    // Qt cannot name these to remove them.
    ::unlink(org + "local_\xff.json");
    ::unlink(org + "local_\xfe.json");
    ::unlink(odd + "/org1/local_y.json");
    ::rmdir(odd + "/org1");
    ::rmdir(odd);
}

namespace {

// The seed of the kill moments a plain run tries.
constexpr quint64 kKillSeed = 20260601;

// Traces a child that has stopped itself and counts the system calls it starts from then on; at
// call number killAt (none when 0) it kills the child before that call runs. Returns how many
// calls were counted, or -1 when the child cannot be traced here.
long traceAndKill(pid_t child, long killAt)
{
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status))
        return -1;
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    long calls = 0;
    int pending = 0;
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, child, nullptr, pending) != 0 ||
            waitpid(child, &status, 0) != child)
            break;
        pending = 0;
        if (WIFEXITED(status) || WIFSIGNALED(status))
            return calls;
        if (!WIFSTOPPED(status))
            continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pending = WSTOPSIG(status); // an ordinary signal: handed on
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 ||
            info.op != PTRACE_SYSCALL_INFO_ENTRY)
            continue;
        if (++calls == killAt) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return calls;
        }
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// Runs one pass over the fixture in a child, from the state file on, killed at that moment.
long passKilledAt(const Fixture& f, const QString& stateFile, long killAt)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(3);
        raise(SIGSTOP); // the count starts here
        SessionSync sync(stateFile, wallClock());
        sync.sync(f.folders, {}, std::nullopt);
        _exit(0);
    }
    return traceAndKill(child, killAt);
}

} // namespace

void TestSessionSync::killedPasses()
{
    // A hundred kill moments drawn from a fixed seed, so every run tries the same ones; another
    // seed with TOVALI_KILL_SEED. TOVALI_KILL_SWEEP=all (the "slow" test entry) kills the pass
    // before each of its system calls in turn instead.
    const QByteArray given = qgetenv("TOVALI_KILL_SEED");
    const bool everyMoment = qgetenv("TOVALI_KILL_SWEEP") == "all";
    const quint64 seed = given.isEmpty() ? kKillSeed : given.toULongLong();
    if (!everyMoment)
        qInfo("kill moments drawn from seed %llu (TOVALI_KILL_SEED=%llu draws them again)",
              (unsigned long long)seed, (unsigned long long)seed);
    std::mt19937_64 rng(seed);

    // A pass over this world copies new sessions, replaces older copies (keeping them, as the
    // first pass of a run does) and saves its state.
    struct Session {
        QString folder;
        QString name;
        int seconds;
    };
    const QList<Session> world{{"A", "s1", 100}, {"A", "s2", 300}, {"A", "s3", 50},
                               {"B", "s2", 100}, {"B", "s4", 200}, {"C", "s1", 90},
                               {"C", "s5", 10}};
    const auto contents = [](const Session& s) {
        return (s.folder + "-" + s.name + "|").toUtf8().repeated(4000);
    };
    QSet<QByteArray> versions;
    for (const Session& s : world)
        versions.insert(contents(s));
    const QHash<QString, QByteArray> newest{{"s1", contents(world[0])},
                                            {"s2", contents(world[1])},
                                            {"s3", contents(world[2])},
                                            {"s4", contents(world[4])},
                                            {"s5", contents(world[6])}};
    const auto build = [&](Fixture& f) {
        for (const char* key : {"A", "B", "C", "D"})
            f.addFolder(key);
        for (const Session& s : world)
            f.put(s.folder, sessionPath(s.name), contents(s), kBase + s.seconds * kSecond);
    };
    // Every file below the fixture whose name matches, kept copies and the store included.
    const auto files = [&](const Fixture& f, const QString& nameFilter) {
        QStringList found;
        QDirIterator it(f.dir.path(), {nameFilter}, QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found.append(it.next());
        return found;
    };

    // Each run's next pass keeps what the killed one replaced; those lines are not the point.
    SystemLog::setSink([](const QByteArray&) {});
    const auto restoreSink = qScopeGuard([] { SystemLog::setSink(nullptr); });
    long total = 0;
    {
        Fixture f;
        build(f);
        total = passKilledAt(f, f.dir.path() + "/store/session-sync.json", 0);
        if (total <= 0)
            QSKIP("child processes cannot be traced here");
    }
    const long runs = everyMoment ? total : 100;
    for (long run = 0; run < runs; ++run) {
        const long moment =
            everyMoment ? run + 1 : std::uniform_int_distribution<long>(1, total)(rng);
        const QString where = QStringLiteral("run %1, killed before system call %2 of %3")
                                  .arg(run)
                                  .arg(moment)
                                  .arg(total);
        Fixture f;
        build(f);
        const QString stateFile = f.dir.path() + "/store/session-sync.json";
        QHash<QString, QSet<QString>> before;
        for (const auto& folder : f.folders) {
            const auto inv = SessionSync::inventory(folder.url);
            before.insert(folder.key, QSet<QString>(inv.keyBegin(), inv.keyEnd()));
        }
        // A pass may make a few calls fewer than the measured one; it then simply finishes.
        QVERIFY2(passKilledAt(f, stateFile, moment) > 0, qPrintable(where));

        // The next pass comes later; by then whatever the killed one left is a minute old.
        for (const QString& path : files(f, ".tovali-*.tmp"))
            Planted::age(path, 120);
        SessionSync next(stateFile, wallClock());
        next.sync(f.folders, {}, std::nullopt);

        QVERIFY2(files(f, ".tovali-*.tmp").isEmpty(),
                 qPrintable(where + ": left over " + files(f, ".tovali-*.tmp").join(' ')));
        for (const QString& path : files(f, "local_*"))
            QVERIFY2(versions.contains(TestEnv::read(path)), qPrintable(where + ": torn " + path));
        for (const auto& folder : f.folders) {
            const auto inv = SessionSync::inventory(folder.url);
            QVERIFY2(QSet<QString>(inv.keyBegin(), inv.keyEnd()).contains(before[folder.key]),
                     qPrintable(where + ": a session went missing from " + folder.key));
        }
        QVERIFY2(SyncStateFile::decode(TestEnv::read(stateFile)), qPrintable(where));
        // And the next pass finished the work.
        for (const auto& folder : f.folders) {
            for (auto it = newest.cbegin(); it != newest.cend(); ++it)
                QVERIFY2(TestEnv::read(f.file(folder.key, sessionPath(it.key()))) == it.value(),
                         qPrintable(where + ": " + folder.key + " lacks the newest " + it.key()));
        }
    }
}

QTEST_GUILESS_MAIN(TestSessionSync)
#include "tst_sessionsync.moc"
