#include "Forked.h"
#include "Planted.h"
#include "TestEnv.h"

#include "core/ProfileFile.h"
#include "core/ProfileStore.h"
#include "platform/SystemLog.h"

#include <QSignalSpy>

using namespace tovali;

namespace {

// "kind:name:folder" per account, "-" for no folder, joined by "|".
QString describe(const QList<Profile>& profiles)
{
    QStringList parts;
    for (const Profile& p : profiles)
        parts.append(rawValue(p.app) + ":" + p.name + ":" + p.folderName.value_or("-"));
    return parts.join("|");
}

QByteArray record(const QByteArray& fields)
{
    return "{" + fields + "}";
}

const QByteArray kId1 = "\"id\":\"11111111-2222-3333-4444-555555555555\"";
const QByteArray kId2 = "\"id\":\"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE\"";

void install(const TestEnv& env, AppKind kind)
{
    env.makeProgram("fakeapp");
    TestEnv::write(env.systemData() + "/applications/" + desktopId(kind),
                   "[Desktop Entry]\nType=Application\nName=" + displayName(kind).toUtf8() +
                       "\nExec=fakeapp %U\n");
}

Profile make(AppKind kind, const QString& name, const QString& folder = {})
{
    return Profile{QUuid::createUuid(), name,
                   folder.isEmpty() ? std::nullopt : std::optional<QString>(folder), kind};
}

} // namespace

class TestProfileStore : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void startWritesOnlyChanges();
    void findByNameOrId_data();
    void findByNameOrId();
    void goldenBytes();
    void unreadableFileKept_data();
    void unreadableFileKept();
    void freeFolderName_data();
    void freeFolderName();
    void moving_data();
    void moving();
    void lookups();
    void renameAndRemove();
    void saveFailureLogged();
    void failedMoveAsideProtects();
    void linksAndLateChanges_data();
    void linksAndLateChanges();
};

void TestProfileStore::load_data()
{
    QTest::addColumn<QByteArray>("store");  // empty: no file
    QTest::addColumn<QByteArray>("legacy"); // empty: no file
    QTest::addColumn<QStringList>(
        "folders"); // folders in the config folder; "+" ends in one holding Local State
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QString>("expected");

    const QString firstRun = "claude:Main:-";
    // clang-format off
    QTest::newRow("no files: first run") << QByteArray() << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("empty array counts as no file") << QByteArray("[]") << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("empty array, then the legacy file") << QByteArray("[]") << "[" + record(kId1 + ",\"name\":\"Old\",\"folderName\":\"Claude-Old\"") + "]" << QStringList{} << QStringList{} << "claude:Old:Claude-Old";
    QTest::newRow("missing app is Claude") << "[" + record(kId1 + ",\"name\":\"A\",\"folderName\":\"Claude-A\"") + "]" << QByteArray() << QStringList{} << QStringList{} << "claude:A:Claude-A";
    QTest::newRow("null app and null folder") << "[" + record(kId1 + ",\"name\":\"A\",\"app\":null,\"folderName\":null") + "]" << QByteArray() << QStringList{} << QStringList{} << "claude:A:-";
    QTest::newRow("extra members and lower-case id") << "[" + record("\"id\":\"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\",\"name\":\"X\",\"app\":\"chatgpt\",\"folderName\":\"ChatGPT-X\",\"colour\":[1,2]") + "]" << QByteArray() << QStringList{} << QStringList{} << "chatgpt:X:ChatGPT-X";
    QTest::newRow("either slash") << "[" + record(kId1 + ",\"name\":\"a\\/b/c\"") + "]" << QByteArray() << QStringList{} << QStringList{} << "claude:a/b/c:-";
    QTest::newRow("unknown app: whole file unreadable") << "[" + record(kId1 + ",\"name\":\"A\"") + "," + record(kId2 + ",\"name\":\"B\",\"app\":\"Claude\"") + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("malformed id") << "[" + record("\"id\":\"1234\",\"name\":\"A\"") + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("id with a letter past f") << "[" + record("\"id\":\"1111111g-2222-3333-4444-555555555555\",\"name\":\"A\"") + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("id with a dash moved") << "[" + record("\"id\":\"1111111-12222-3333-4444-555555555555\",\"name\":\"A\"") + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("braced id") << "[" + record("\"id\":\"{11111111-2222-3333-4444-555555555555}\",\"name\":\"A\"") + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("missing name") << "[" + record(kId1) + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("wrong type") << "[" + record(kId1 + ",\"name\":7") + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("not an array") << "{" + kId1 + ",\"name\":\"A\"}" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("folder name climbing out") << "[" + record(kId1 + ",\"name\":\"A\",\"folderName\":\"..\"") + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("folder name with a slash") << "[" + record(kId1 + ",\"name\":\"A\",\"folderName\":\"Claude-A\\/..\\/..\\/x\"") + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("empty folder name") << "[" + record(kId1 + ",\"name\":\"A\",\"folderName\":\"\"") + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("folder name with NUL") << "[" + record(kId1 + ",\"name\":\"A\",\"folderName\":\"Claude-\\u0000x\"") + "]" << QByteArray() << QStringList{} << QStringList{} << firstRun;
    QTest::newRow("unreadable file, legacy used") << QByteArray("{{{") << "[" + record(kId1 + ",\"name\":\"L\",\"folderName\":\"Claude-L\"") + "]" << QStringList{} << QStringList{} << "claude:L:Claude-L";
    QTest::newRow("first run discovers folders") << QByteArray() << QByteArray() << QStringList{"Claude-3p+", "Claude-Team+", "Claude-Old", "ChatGPT-Work-Laptop+", "ChatGPT-+", "Claude+", "claude-lower+", "Other-X+"} << QStringList{} << "claude:Main:-|chatgpt:ChatGPT-:ChatGPT-|chatgpt:Work Laptop:ChatGPT-Work-Laptop|claude:Team:Claude-Team";
    QTest::newRow("defaults added for installed apps") << "[" + record(kId1 + ",\"name\":\"W\",\"folderName\":\"Claude-W\"") + "]" << QByteArray() << QStringList{} << QStringList{"claude", "chatgpt"} << "claude:W:Claude-W|claude:Main:-|chatgpt:ChatGPT:-";
    QTest::newRow("a default already there is not doubled") << "[" + record(kId1 + ",\"name\":\"Mine\",\"app\":\"chatgpt\"") + "]" << QByteArray() << QStringList{} << QStringList{"chatgpt"} << "chatgpt:Mine:-";
    // clang-format on
}

void TestProfileStore::load()
{
    QFETCH(QByteArray, store);
    QFETCH(QByteArray, legacy);
    QFETCH(QStringList, folders);
    QFETCH(QStringList, installed);
    QFETCH(QString, expected);
    TestEnv env;
    if (!store.isEmpty())
        TestEnv::write(Paths::storeFile(), store);
    if (!legacy.isEmpty())
        TestEnv::write(Paths::legacyStoreFile(), legacy);
    for (QString folder : folders) {
        const bool used = folder.endsWith('+');
        folder.remove('+');
        QDir().mkpath(Paths::configHome() + "/" + folder);
        if (used)
            TestEnv::write(Paths::configHome() + "/" + folder + "/Local State", "{}");
    }
    for (const QString& kind : installed)
        install(env, *appKindFromRaw(kind));

    ProfileStore s(TestEnv::apps());
    QCOMPARE(describe(s.profiles()), expected);
    // Whatever was loaded is what the file now holds (written again only when that changed).
    QCOMPARE(ProfileFile::decode(TestEnv::read(Paths::storeFile())), s.profiles());
    if (!legacy.isEmpty())
        QCOMPARE(TestEnv::read(Paths::legacyStoreFile()), legacy);
}

// A start that finds the accounts as they are leaves the file as it was written, even in a looser
// form; one that changes the list (an app's default account added) writes it in the usual form.
void TestProfileStore::startWritesOnlyChanges()
{
    TestEnv env;
    const QByteArray loose =
        "[{\"name\":\"A/"
        "B\",\"id\":\"aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee\",\"folderName\":\"Claude-A\"}]";
    TestEnv::write(Paths::storeFile(), loose);
    struct stat before;
    QCOMPARE(::stat(QFile::encodeName(Paths::storeFile()).constData(), &before), 0);
    {
        ProfileStore s(TestEnv::apps());
        QCOMPARE(s.profiles().size(), 1);
    }
    struct stat after;
    QCOMPARE(::stat(QFile::encodeName(Paths::storeFile()).constData(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(TestEnv::read(Paths::storeFile()), loose);

    env.makeProgram("claude-desktop");
    TestEnv::write(env.dataHome() + "/applications/" + desktopId(AppKind::claude),
                   "[Desktop Entry]\nType=Application\nName=Claude\nExec=claude-desktop\n");
    ProfileStore s(TestEnv::apps());
    QCOMPARE(s.profiles().size(), 2);
    QVERIFY(TestEnv::read(Paths::storeFile()).startsWith(
        "[\n  {\n    \"app\" : \"claude\",\n    \"folderName\" : \"Claude-A\",\n"
        "    \"id\" : \"AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE\",\n    \"name\" : \"A\\/B\"\n  },"));
}

void TestProfileStore::goldenBytes()
{
    const QList<Profile> list{
        Profile{QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")),
                QString::fromUtf8("Zoë / Work \"quoted\""), QString::fromUtf8("Claude-Zoë-Work"),
                AppKind::claude},
        Profile{QUuid::fromString(QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7")),
                QStringLiteral("ChatGPT"), std::nullopt, AppKind::chatgpt},
    };
    const QByteArray expected =
        QByteArray("[\n"
                   "  {\n"
                   "    \"app\" : \"claude\",\n"
                   "    \"folderName\" : \"Claude-Zo\xC3\xAB-Work\",\n"
                   "    \"id\" : \"0F8FAD5B-D9CB-469F-A165-70867728950E\",\n"
                   "    \"name\" : \"Zo\xC3\xAB \\/ Work \\\"quoted\\\"\"\n"
                   "  },\n"
                   "  {\n"
                   "    \"app\" : \"chatgpt\",\n"
                   "    \"id\" : \"7C9E6679-7425-40DE-944B-E07FC1F90AE7\",\n"
                   "    \"name\" : \"ChatGPT\"\n"
                   "  }\n"
                   "]");
    QCOMPARE(ProfileFile::encode(list), expected);
    QCOMPARE(ProfileFile::decode(expected), list);
    QCOMPARE(ProfileFile::encode({}), QByteArray("[\n\n]"));
    QCOMPARE(ProfileFile::decode("[\n\n]"), QList<Profile>{});
}

void TestProfileStore::unreadableFileKept_data()
{
    QTest::addColumn<QString>("kind"); // "" for the bytes, else what Planted puts there
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason"); // what the log line says about it

    // clang-format off
    QTest::newRow("not JSON") << "" << QByteArray("\x00\xff garbage {", 12) << "not JSON";
    QTest::newRow("a record breaks a rule") << "" << "[" + record(kId1 + ",\"name\":\"A\",\"app\":\"gemini\"") + "]" << "account 1 in the list";
    QTest::newRow("unsafe folder name") << "" << "[" + record(kId1 + ",\"name\":\"A\",\"folderName\":\"..\"") + "]" << "account 1 in the list";
    QTest::newRow("FIFO") << "fifo" << QByteArray() << "not a regular file (a FIFO)";
    QTest::newRow("link to /dev/zero") << "dev zero" << QByteArray() << "not a regular file (a character device)";
    QTest::newRow("past the limit") << "large" << QByteArray() << "larger than 1 MB";
    // clang-format on
}

void TestProfileStore::unreadableFileKept()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    TestEnv env;
    if (kind.isEmpty())
        TestEnv::write(Paths::storeFile(), bytes);
    else
        Planted::plant(Paths::storeFile(), kind, (qint64(2) << 20));
    const mode_t type = Planted::typeAt(Paths::storeFile());

    // In a child under a deadline: a start that hangs on the file fails here.
    const int result = Forked::run([&] {
        SystemLog::Capture capture;
        ProfileStore s(TestEnv::apps());
        s.add("Later", AppKind::claude);
        const QStringList lines = capture.lines();
        return Forked::expect(
            lines.size() == 1 && lines.first().contains(Paths::storeFile()) &&
                lines.first().contains(reason) &&
                lines.first().contains("kept as " + Paths::storeDir() + "/profiles.unreadable-"),
            lines.join('|'));
    });
    QCOMPARE(result, 0);

    const QStringList kept = QDir(Paths::storeDir())
                                 .entryList({"profiles.unreadable-*.json"},
                                            QDir::AllEntries | QDir::System | QDir::Hidden);
    QCOMPARE(kept.size(), 1);
    QVERIFY(QRegularExpression("^profiles\\.unreadable-\\d{8}T\\d{6}Z\\.json$")
                .match(kept.first())
                .hasMatch());
    QCOMPARE(Planted::typeAt(Paths::storeDir() + "/" + kept.first()), type);
    QCOMPARE(describe(ProfileFile::decode(TestEnv::read(Paths::storeFile())).value()),
             "claude:Main:-|claude:Later:Claude-Later");
    if (!kind.isEmpty())
        return;
    QCOMPARE(TestEnv::read(Paths::storeDir() + "/" + kept.first()), bytes);

    // A second unreadable file in the same second gets a name of its own.
    TestEnv::write(Paths::storeFile(), bytes);
    ProfileStore again(TestEnv::apps());
    QCOMPARE(QDir(Paths::storeDir()).entryList({"profiles.unreadable-*.json"}, QDir::Files).size(),
             2);
}

void TestProfileStore::freeFolderName_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("existing"); // folder names of accounts already there
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // clang-format off
    QTest::newRow("words") << "claude" << QStringList{} << "My Work Account" << "Claude-My-Work-Account";
    QTest::newRow("punctuation dropped") << "claude" << QStringList{} << "Work!" << "Claude-Work";
    QTest::newRow("slash dropped after hyphens") << "claude" << QStringList{} << "a / b" << "Claude-a--b";
    QTest::newRow("letters of any script") << "claude" << QStringList{} << QString::fromUtf8("Zoë") << QString::fromUtf8("Claude-Zoë");
    QTest::newRow("nothing left") << "claude" << QStringList{} << "!!!" << "Claude-Account";
    QTest::newRow("empty") << "claude" << QStringList{} << "" << "Claude-Account";
    QTest::newRow("tabs and runs of spaces") << "claude" << QStringList{} << "a \t  b" << "Claude-a-b";
    QTest::newRow("line break is not a separator") << "claude" << QStringList{} << "a\nb" << "Claude-ab";
    QTest::newRow("no-break space separates") << "claude" << QStringList{} << QString::fromUtf8("a\xC2\xA0" "b") << "Claude-a-b";
    QTest::newRow("digits, underscore and case kept") << "chatgpt" << QStringList{} << "Team_42 B" << "ChatGPT-Team_42-B";
    QTest::newRow("second Work") << "claude" << QStringList{"Claude-Work"} << "Work" << "Claude-Work-2";
    QTest::newRow("third Work") << "claude" << QStringList{"Claude-Work", "Claude-Work-2"} << "Work" << "Claude-Work-3";
    QTest::newRow("other kind's folder does not clash") << "chatgpt" << QStringList{"Claude-Work"} << "Work" << "ChatGPT-Work";
    QTest::newRow("reserved Claude-3p") << "claude" << QStringList{} << "3p" << "Claude-3p-2";
    QTest::newRow("case-sensitive") << "claude" << QStringList{"Claude-work"} << "Work" << "Claude-Work";
    // clang-format on
}

void TestProfileStore::freeFolderName()
{
    QFETCH(QString, kind);
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TestEnv env;
    ProfileStore s(TestEnv::apps());
    for (const QString& folder : existing)
        s.add(folder.section('-', 1),
              folder.startsWith("Claude") ? AppKind::claude : AppKind::chatgpt);
    QCOMPARE(s.freeFolderName(name, *appKindFromRaw(kind)), expected);
    const Profile added = s.add(name, *appKindFromRaw(kind));
    QCOMPARE(added.folderName.value_or("-"), expected);
}

void TestProfileStore::moving_data()
{
    // Stored order [Claude A, ChatGPT X, Claude B, ChatGPT Y] after the default Main is removed.
    QTest::addColumn<QString>("who");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("can");
    QTest::addColumn<QString>("stored");  // names in stored order after move
    QTest::addColumn<QString>("ordered"); // names in display order after move

    // clang-format off
    QTest::newRow("B up swaps with A across X") << "B" << -1 << true << "B X A Y" << "B A X Y";
    QTest::newRow("A down") << "A" << 1 << true << "B X A Y" << "B A X Y";
    QTest::newRow("first Claude cannot go up") << "A" << -1 << false << "A X B Y" << "A B X Y";
    QTest::newRow("last Claude cannot go down") << "B" << 1 << false << "A X B Y" << "A B X Y";
    QTest::newRow("Y up within ChatGPT") << "Y" << -1 << true << "A Y B X" << "A B Y X";
    QTest::newRow("too far") << "X" << 2 << false << "A X B Y" << "A B X Y";
    QTest::newRow("zero") << "X" << 0 << true << "A X B Y" << "A B X Y";
    // clang-format on
}

void TestProfileStore::moving()
{
    QFETCH(QString, who);
    QFETCH(int, offset);
    QFETCH(bool, can);
    QFETCH(QString, stored);
    QFETCH(QString, ordered);
    TestEnv env;
    TestEnv::write(Paths::storeFile(),
                   ProfileFile::encode({make(AppKind::claude, "A", "Claude-A"),
                                        make(AppKind::chatgpt, "X", "ChatGPT-X"),
                                        make(AppKind::claude, "B", "Claude-B"),
                                        make(AppKind::chatgpt, "Y", "ChatGPT-Y")}));
    ProfileStore s(TestEnv::apps());
    const auto names = [](const QList<Profile>& list) {
        QStringList out;
        for (const Profile& p : list)
            out.append(p.name);
        return out.join(' ');
    };
    const Profile target = *std::find_if(s.profiles().begin(), s.profiles().end(),
                                         [&](const Profile& p) { return p.name == who; });
    QCOMPARE(s.canMove(target, offset), can);
    s.move(target.id, offset);
    QCOMPARE(names(s.profiles()), stored);
    QCOMPARE(names(s.ordered()), ordered);
    QCOMPARE(names(ProfileFile::decode(TestEnv::read(Paths::storeFile())).value()), stored);
    QVERIFY(!s.canMove(make(AppKind::claude, "stranger"), 0));
}

void TestProfileStore::lookups()
{
    TestEnv env;
    ProfileStore s(TestEnv::apps());
    QCOMPARE(s.apps(), QList<AppKind>{AppKind::claude});
    const Profile x = s.add("X", AppKind::chatgpt);
    QCOMPARE(s.apps(), (QList<AppKind>{AppKind::claude, AppKind::chatgpt}));

    // The default account answers for the app's own folder.
    const auto main = s.profile(Paths::normalize(Paths::configHome() + "/Claude/"));
    QVERIFY(main);
    QCOMPARE(main->name, "Main");
    QCOMPARE(s.profile(env.configHome() + "/ChatGPT-X"), x);
    QVERIFY(!s.profile(std::nullopt));
    QVERIFY(!s.profile(env.configHome() + "/chatgpt-x"));
}

void TestProfileStore::renameAndRemove()
{
    TestEnv env;
    ProfileStore s(TestEnv::apps());
    QSignalSpy changed(&s, &ProfileStore::profilesChanged);
    const Profile added = s.add("  Work \n", AppKind::claude);
    QCOMPARE(added.name, "Work");
    QCOMPARE(changed.size(), 1);

    // A name of spaces changes nothing and writes nothing.
    QFile::remove(Paths::storeFile());
    s.rename(added.id, "   ");
    QVERIFY(!QFileInfo::exists(Paths::storeFile()));
    QCOMPARE(changed.size(), 1);

    s.rename(added.id, " Home ");
    QCOMPARE(s.profiles().last().name, "Home");
    QCOMPARE(s.profiles().last().folderName, "Claude-Work");

    // The default account stays, but the file is still written.
    const Profile main = s.profiles().first();
    QFile::remove(Paths::storeFile());
    s.remove(main.id);
    QCOMPARE(s.profiles().first(), main);
    QVERIFY(QFileInfo::exists(Paths::storeFile()));

    QDir().mkpath(added.dataFolder());
    s.remove(added.id);
    QCOMPARE(describe(s.profiles()), "claude:Main:-");
    QVERIFY(QFileInfo(added.dataFolder()).isDir()); // the data folder is not touched
}

void TestProfileStore::saveFailureLogged()
{
    TestEnv env;
    TestEnv::write(Paths::storeDir(), "a file where the store folder should be");
    SystemLog::Capture capture;
    ProfileStore s(TestEnv::apps());
    QCOMPARE(s.profiles().size(), 1);
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().startsWith("Tovali: could not save profiles: "));
    // The line names the path and the reason.
    QVERIFY2(
        capture.lines().first().endsWith(Paths::storeDir() + ": a regular file is in its place"),
        qPrintable(capture.lines().first()));
}

void TestProfileStore::failedMoveAsideProtects()
{
    if (geteuid() != 0)
        QSKIP("needs root to switch to an unprivileged user");
    TestEnv env;
    const QByteArray bytes("{\"accounts\": \"not a list\"}");
    TestEnv::write(Paths::storeFile(), bytes);
    // The user's own files, and for now a store folder they cannot write.
    Forked::openUp(env.root());
    for (QDirIterator it(env.root(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        QCOMPARE(
            ::lchown(QFile::encodeName(it.next()).constData(), Forked::kNobody, Forked::kNobody),
            0);
    const QByteArray storeDir = QFile::encodeName(Paths::storeDir());
    QCOMPARE(::chmod(storeDir.constData(), 0555), 0);

    const int result = Forked::run(
        [&] {
            SystemLog::Capture capture;
            ProfileStore s(TestEnv::apps());
            const QUuid main = s.profiles().first().id;
            int failed = Forked::expect(capture.lines().size() == 1 &&
                                            capture.lines().first().contains("set aside"),
                                        capture.lines().join('|'));
            // Every later save is refused while the file cannot be moved.
            s.rename(main, "Renamed");
            failed +=
                Forked::expect(capture.lines().size() == 2 &&
                                   capture.lines().last().startsWith(
                                       "Tovali: could not save profiles: " + Paths::storeFile()),
                               capture.lines().join('|'));
            // Once the folder can be written again, the file is moved aside before the save.
            ::chmod(storeDir.constData(), 0755);
            s.rename(main, "Again");
            const QStringList kept =
                QDir(Paths::storeDir()).entryList({"profiles.unreadable-*.json"}, QDir::Files);
            failed += Forked::expect(
                kept.size() == 1 && TestEnv::read(Paths::storeDir() + "/" + kept.value(0)) == bytes,
                "the unreadable file was not kept: " + kept.join(' '));
            const auto saved = ProfileFile::decode(TestEnv::read(Paths::storeFile()));
            failed += Forked::expect(saved && describe(*saved) == "claude:Again:-",
                                     TestEnv::read(Paths::storeFile()));
            return failed;
        },
        Forked::kNobody);
    QCOMPARE(result, 0);
}

void TestProfileStore::linksAndLateChanges_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<bool>("outsideWritten"); // the file outside the store gets the accounts
    QTest::addColumn<int>("keptAside");       // files set aside as unreadable
    // clang-format off
    QTest::newRow("linked to a profile file of the user's") << "linked" << true << 0;
    QTest::newRow("linked to another kind of file while running") << "relinked" << false << 1;
    QTest::newRow("replaced by hand while running") << "garbage" << false << 1;
    QTest::newRow("a link to nothing") << "dangling" << false << 1;
    // clang-format on
}

// The store writes through a link only to a file that holds accounts; whatever else lies at its
// path when it saves is set aside first, and nothing is made where a dangling link points.
void TestProfileStore::linksAndLateChanges()
{
    QFETCH(QString, setup);
    QFETCH(bool, outsideWritten);
    QFETCH(int, keptAside);
    TestEnv env;
    const QString outside = env.root() + "/elsewhere/profiles.json";
    const QByteArray other = "this is not a list of accounts\n";
    QDir().mkpath(Paths::storeDir());
    QDir().mkpath(env.root() + "/elsewhere");
    if (setup == "linked")
        TestEnv::write(outside, "[" + record(kId1 + ",\"name\":\"Mine\"") + "]");
    if (setup == "linked" || setup == "dangling")
        QVERIFY(QFile::link(outside, Paths::storeFile()));

    SystemLog::Capture capture;
    ProfileStore s(TestEnv::apps());
    if (setup == "relinked") {
        TestEnv::write(outside, other);
        QFile::remove(Paths::storeFile());
        QVERIFY(QFile::link(outside, Paths::storeFile()));
    } else if (setup == "garbage") {
        TestEnv::write(Paths::storeFile(), other);
    }
    s.add("Later", AppKind::claude);

    const QString accounts =
        describe(ProfileFile::decode(TestEnv::read(outsideWritten ? outside : Paths::storeFile()))
                     .value_or(QList<Profile>{}));
    QVERIFY2(accounts.endsWith("claude:Later:Claude-Later"), qPrintable(accounts));
    QCOMPARE(QFileInfo(Paths::storeFile()).isSymLink(), outsideWritten);
    if (setup == "relinked")
        QCOMPARE(TestEnv::read(outside), other);
    if (setup == "dangling")
        QVERIFY(!QFileInfo::exists(outside));
    const QStringList kept =
        QDir(Paths::storeDir())
            .entryList({"profiles.unreadable-*.json"}, QDir::AllEntries | QDir::System);
    QCOMPARE(kept.size(), keptAside);
    if (setup == "garbage")
        QCOMPARE(TestEnv::read(Paths::storeDir() + "/" + kept.first()), other);
    QCOMPARE(capture.lines().size(), keptAside);
}

void TestProfileStore::findByNameOrId_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("found"); // the name of the account found, empty for none
    const QString workId = "0f3c2a4e-1111-4222-8333-444455556666";
    // clang-format off
    QTest::newRow("exact name") << "Work" << "Work";
    QTest::newRow("other case, one account answers") << "wORK" << "Work";
    QTest::newRow("other case, two answer: neither") << "HOME" << "";
    QTest::newRow("exact name among those") << "home" << "home";
    QTest::newRow("id") << workId << "Work";
    QTest::newRow("id, upper case and braces") << "{" + workId.toUpper() + "}" << "Work";
    QTest::newRow("a name that looks like an id of no account") << "0f3c2a4e-1111-4222-8333-444455550000" << "";
    QTest::newRow("part of a name") << "Wor" << "";
    QTest::newRow("the name with spaces around") << " Work" << "";
    // clang-format on
}

void TestProfileStore::findByNameOrId()
{
    QFETCH(QString, asked);
    QFETCH(QString, found);
    TestEnv env;
    const QList<Profile> list{
        {QUuid("0f3c2a4e-1111-4222-8333-444455556666"), "Work", "Claude-Work", AppKind::claude},
        {QUuid::createUuid(), "Home", "Claude-Home", AppKind::claude},
        {QUuid::createUuid(), "home", "ChatGPT-home", AppKind::chatgpt}};
    TestEnv::write(Paths::storeFile(), ProfileFile::encode(list));
    const ProfileStore s(TestEnv::apps(), ProfileStore::Writes::never);
    const auto profile = s.find(asked);
    QCOMPARE(profile ? profile->name : QString(), found);
}

QTEST_GUILESS_MAIN(TestProfileStore)
#include "tst_profilestore.moc"
