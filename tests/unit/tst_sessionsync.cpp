#include "TestEnv.h"

#include "core/SessionSync.h"
#include "core/SyncStateFile.h"
#include "platform/SystemLog.h"

#include <QSignalSpy>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tovali;
using SessionFiles::FileTime;
using SessionFiles::kSecond;

namespace {

const FileTime kBase = FileTime(1'700'000'000) * kSecond;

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
    void pass_data();
    void pass();
    void copyKeepsTimeAndBytes();
    void tombstones();
    void published();
    void saveFailure();
    void brokenSourcesAndDestinations();
    void permissionDenied();
    void neverWritesIntoRunningFolder();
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
        SessionSync sync(stateFile);
        QCOMPARE(sync.sessionCount(), 0);
        QVERIFY(!sync.lastSync());
        f.folders = {{f.url("A"), f.url("A")}, {f.url("B"), f.url("B")}};
        QCOMPARE(sync.sync(f.folders, {}, std::nullopt), usable ? 0 : 1);
    }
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
    SessionSync sync(f.dir.path() + "/state.json");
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
    SessionSync sync(f.dir.path() + "/state.json");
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
        SessionSync sync(stateFile);
        sync.sync(f.folders, {}, std::nullopt);
    }
    QFile::remove(f.file("B", sessionPath("x")));
    f.addFolder("D");
    // A new process: the memory comes from the state file.
    SessionSync sync(stateFile);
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

void TestSessionSync::published()
{
    Fixture f;
    f.build("A:x@1,y@2|B");
    SessionSync sync(f.dir.path() + "/state.json");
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
    SessionSync sync(f.dir.path() + "/blocked/state.json");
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
    // A source that cannot be read by the time it is copied: a folder in the file's place.
    QFile::remove(f.file("A", sessionPath("x")));
    QDir().mkpath(f.file("A", sessionPath("x")));
    // A destination with a file where its sessions folder should be.
    TestEnv::write(f.url("B") + "/claude-code-sessions", "in the way");

    SessionSync sync(f.dir.path() + "/state.json");
    SystemLog::Capture capture;
    QCOMPARE(sync.sync(f.folders, {}, std::nullopt), 1); // y into C
    QCOMPARE(TestEnv::read(f.file("C", sessionPath("y"))), "A");
    QVERIFY(!QFileInfo::exists(f.file("C", sessionPath("x"))));
    QStringList lines = capture.lines();
    std::sort(lines.begin(), lines.end());
    QCOMPARE(lines.size(), 3); // x into B and C, y into B
    for (const QString& line : lines)
        QVERIFY2(line.startsWith("Tovali: session copy failed acct1/org1/local_"),
                 qPrintable(line));
    // The failed copy does not count as seen in C, so it is no tombstone later.
    QCOMPARE(SyncStateFile::decode(TestEnv::read(f.dir.path() + "/state.json"))->seen.value("C"),
             QSet<QString>{sessionPath("y")});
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
        SessionSync sync(stateDir + "/state.json");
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

    SessionSync sync(f.dir.path() + "/state.json");
    QCOMPARE(sync.sync(f.folders, {"R"}, std::nullopt), 150);

    char buf[4096];
    const ssize_t n = read(fd, buf, sizeof buf);
    const int error = errno;
    close(fd);
    QCOMPARE(n, ssize_t(-1));
    QCOMPARE(error, EAGAIN);
}

QTEST_GUILESS_MAIN(TestSessionSync)
#include "tst_sessionsync.moc"
