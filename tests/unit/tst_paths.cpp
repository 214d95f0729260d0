/*
 * Checks how paths are cleaned, which locations follow from the environment, and how files and
 * preferences of an older version are carried over. Each test builds a TestEnv before it asks
 * Paths for anything, so expected paths are worked out from that object's home and config folders.
 * The migration tests first write the older data, then run migrateFromOlderVersions and read the
 * results back from the files.
 */
#include "TestEnv.h"

#include "core/IniDefaults.h"
#include "core/Migration.h"
#include "core/Paths.h"

#include <pwd.h>
#include <unistd.h>

using namespace tovali;

// Qt Test runs each private slot as a test, but takes one ending in _data as the source of rows
// for the slot named before the suffix. The two names must stay in step.
class TestPaths : public QObject {
    Q_OBJECT
private slots:
    void normalize_data();
    void normalize();
    void locations();
    void environmentFallbacks();
    void migrateFiles_data();
    void migrateFiles();
    void migratePreferences_data();
    void migratePreferences();
    void migrationRunsOnce();
};

void TestPaths::normalize_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected"); // "~" stands for the home folder, "." for cwd
    // clang-format off
    QTest::newRow("tilde, dot, dotdot, trailing") << "~/x/./y/../z/" << "~/x/z";
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("many trailing slashes") << "/a/b///" << "/a/b";
    QTest::newRow("repeated slashes") << "/a//b" << "/a/b";
    // Nothing lies above the root, so the extra step up is dropped.
    QTest::newRow("dotdot above root") << "/../a" << "/a";
    QTest::newRow("relative") << "rel/dir/" << "./rel/dir";
    QTest::newRow("tilde alone") << "~" << "~";
    // Needs a user database that gives root the home folder /root.
    QTest::newRow("root user's home") << "~root/x" << "/root/x";
    // With no such user the tilde is an ordinary character, so the path is relative and gets the
    // current folder in front.
    QTest::newRow("unknown user stays") << "~no-such-user-xyz/x" << "./~no-such-user-xyz/x";
    QTest::newRow("spaces and quotes kept") << "/a b/\"c\"/$(d)" << "/a b/\"c\"/$(d)";
    // clang-format on
}

void TestPaths::normalize()
{
    TestEnv env;
    QFETCH(QString, input);
    QFETCH(QString, expected);
    // The real folders are known only at run time. Only the placeholder is cut off, so its slash
    // stays: with home /h, "~/x/z" becomes /h/x/z. Rows that start with a slash are compared as
    // written.
    if (expected.startsWith(u'~'))
        expected = env.home() + expected.mid(1);
    else if (expected.startsWith(u'.'))
        expected = QDir::currentPath() + expected.mid(1);
    QCOMPARE(Paths::normalize(input), expected);
}

void TestPaths::locations()
{
    TestEnv env;
    QCOMPARE(Paths::configHome(), env.configHome());
    QCOMPARE(Paths::storeDir(), env.configHome() + "/Tovali");
    QCOMPARE(Paths::storeFile(), env.configHome() + "/Tovali/profiles.json");
    QCOMPARE(Paths::syncStateFile(), env.configHome() + "/Tovali/session-sync.json");
    QCOMPARE(Paths::legacyStoreFile(), env.configHome() + "/Ostrel/profiles.json");
    QCOMPARE(Paths::defaultsFile(), env.configHome() + "/Tovali/defaults.conf");
    QCOMPARE(Paths::olderSuiteFile(), env.configHome() + "/local.kelvane.app.conf");
}

void TestPaths::environmentFallbacks()
{
    TestEnv env;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules say; ~/.config serves instead.
    qputenv("XDG_CONFIG_HOME", "relative/config");
    // The environment has changed since Paths may last have read it, so it is reset before it is
    // asked again.
    Paths::resetForTesting();
    QCOMPARE(Paths::configHome(), env.home() + "/.config");

    // Without HOME the user database's home folder is used, with a log line.
    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    // With this unset too, the config folder can only come from the home folder.
    qunsetenv("XDG_CONFIG_HOME");
    Paths::resetForTesting();
    const passwd* pw = getpwuid(getuid());
    QVERIFY(pw);
    // The database may hold an untidy path such as /home/u/, so the expected side is cleaned
    // before comparing.
    QCOMPARE(Paths::home(), QDir::cleanPath(QString::fromLocal8Bit(pw->pw_dir)));
    QCOMPARE(Paths::configHome(), Paths::normalize(Paths::home() + "/.config"));
    // The environment belongs to the whole process, so HOME is put back before the test ends.
    qputenv("HOME", home);
}

void TestPaths::migrateFiles_data()
{
    QTest::addColumn<QStringList>("older");     // files in the older store folder
    QTest::addColumn<QStringList>("current");   // files already in the store folder
    QTest::addColumn<QStringList>("fromOlder"); // files expected to hold the older content after

    // clang-format off
    QTest::newRow("both copied") << QStringList{"profiles.json", "session-sync.json"} << QStringList{} << QStringList{"profiles.json", "session-sync.json"};
    QTest::newRow("only the sync state") << QStringList{"session-sync.json"} << QStringList{} << QStringList{"session-sync.json"};
    // A current profiles.json stops the whole file migration: session-sync.json is not copied
    // either, though the store folder lacks it.
    QTest::newRow("profile file present: nothing looked at") << QStringList{"profiles.json", "session-sync.json"} << QStringList{"profiles.json"} << QStringList{};
    // Without a current profiles.json each file is judged by itself, so one is copied and the
    // other kept.
    QTest::newRow("existing sync state kept") << QStringList{"profiles.json", "session-sync.json"} << QStringList{"session-sync.json"} << QStringList{"profiles.json"};
    // clang-format on
}

void TestPaths::migrateFiles()
{
    QFETCH(QStringList, older);
    QFETCH(QStringList, current);
    QFETCH(QStringList, fromOlder);
    TestEnv env;
    // The content names its origin and its file, so an overwrite or a copy under the wrong name
    // shows up in the comparison.
    for (const QString& name : older)
        TestEnv::write(Paths::olderStoreDir() + "/" + name, "older " + name.toUtf8());
    for (const QString& name : current)
        TestEnv::write(Paths::storeDir() + "/" + name, "current " + name.toUtf8());

    IniDefaults defaults(Paths::defaultsFile());
    migrateFromOlderVersions(defaults);

    // Both names are checked in every row, even those the row doesn't list. In "only the sync
    // state", profiles.json reaches the last branch and must not have been created.
    for (const QString& name : {QString("profiles.json"), QString("session-sync.json")}) {
        const QByteArray now = TestEnv::read(Paths::storeDir() + "/" + name);
        if (fromOlder.contains(name))
            QCOMPARE(now, "older " + name.toUtf8());
        else if (current.contains(name))
            QCOMPARE(now, "current " + name.toUtf8());
        else
            QVERIFY(!QFileInfo::exists(Paths::storeDir() + "/" + name));
    }
    // The older folder is left as it was.
    for (const QString& name : older)
        QCOMPARE(TestEnv::read(Paths::olderStoreDir() + "/" + name), "older " + name.toUtf8());
}

void TestPaths::migratePreferences_data()
{
    QTest::addColumn<QByteArray>("olderSuite"); // empty: no older suite file
    QTest::addColumn<QByteArray>("standard");   // what the standard domain holds before
    QTest::addColumn<QVariantMap>("expected");  // values read back from the standard domain
    QTest::addColumn<bool>("flagSet");

    // clang-format off
    QTest::newRow("false survives the upgrade") << QByteArray("[General]\nshowNameInMenuBar=false\nshareSessions=true\nother=1\n") << QByteArray() << QVariantMap{{"showNameInMenuBar", false}, {"shareSessions", true}} << true;
    QTest::newRow("standard value never overwritten") << QByteArray("[General]\nshareSessions=false\nforceClassicTheme=true\n") << QByteArray("[General]\nshareSessions=true\n") << QVariantMap{{"shareSessions", true}, {"forceClassicTheme", true}} << true;
    // The 7 must not be turned into true, and the string keeps its embedded null: three
    // characters, not one.
    QTest::newRow("typed values copied as they are") << QByteArray("[General]\nforceClassicTheme=7\nshareSessions=@String(a\\0b)\n") << QByteArray() << QVariantMap{{"forceClassicTheme", 7}, {"shareSessions", QString(QStringLiteral("a") + QChar(0) + "b")}} << true;
    // Neither value is copied, yet the flag is set: the suite was read, so the migration counts as
    // done.
    QTest::newRow("a value of a form not read is not copied") << QByteArray("[General]\nforceClassicTheme=@Variant(\\0\\0\\0\\x1\\x1)\nshowNameInMenuBar=a, b\n") << QByteArray() << QVariantMap{} << true;
    // The flag stays unset, so a suite that turns up later can still be migrated.
    QTest::newRow("no older suite: tried again later") << QByteArray() << QByteArray() << QVariantMap{} << false;
    QTest::newRow("unparsable older suite: tried again later") << QByteArray("this is not an ini file\n\x01\x02") << QByteArray() << QVariantMap{} << false;
    // clang-format on
}

void TestPaths::migratePreferences()
{
    QFETCH(QByteArray, olderSuite);
    QFETCH(QByteArray, standard);
    QFETCH(QVariantMap, expected);
    QFETCH(bool, flagSet);
    TestEnv env;
    if (!olderSuite.isEmpty())
        TestEnv::write(Paths::olderSuiteFile(), olderSuite);
    if (!standard.isEmpty())
        TestEnv::write(Paths::defaultsFile(), standard);

    {
        // The inner block ends this object's life before the file is opened again, so the checks
        // below see what was saved, not what was held in memory.
        IniDefaults defaults(Paths::defaultsFile());
        migrateFromOlderVersions(defaults);
    }

    IniDefaults after(Paths::defaultsFile());
    // Presence is checked first, so a missing key can't pass for a stored false. Values other than
    // bools are compared as stored: 7 must come back as 7, not merely as something true.
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QVERIFY2(after.contains(it.key()), qPrintable(it.key()));
        if (it.value().typeId() == QMetaType::Bool)
            QCOMPARE(after.boolForKey(it.key()), it.value().toBool());
        else
            QCOMPARE(after.object(it.key()), it.value());
    }
    // The first row's older suite holds this key, which is not among the preferences to carry
    // over.
    QVERIFY(!after.contains("other"));
    // A key may be there only if the row expects it or the raw text of the earlier defaults file
    // mentions it. In the first row forceClassicTheme is in neither, so it must be absent.
    for (const char* key : {"shareSessions", "showNameInMenuBar", "forceClassicTheme"})
        QCOMPARE(after.contains(key), expected.contains(key) || standard.contains(key));
    QCOMPARE(after.boolForKey("migratedFromKelvane"), flagSet);
    // Migration only reads the older suite: its bytes must be unchanged.
    if (!olderSuite.isEmpty())
        QCOMPARE(TestEnv::read(Paths::olderSuiteFile()), olderSuite);
}

void TestPaths::migrationRunsOnce()
{
    TestEnv env;
    TestEnv::write(Paths::olderSuiteFile(), "[General]\nshowNameInMenuBar=false\n");
    TestEnv::write(Paths::olderStoreDir() + "/session-sync.json", "{}");
    IniDefaults defaults(Paths::defaultsFile());
    migrateFromOlderVersions(defaults);
    const QByteArray defaultsAfterFirst = TestEnv::read(Paths::defaultsFile());

    // The user deletes the key; the flag keeps the older value from coming back.
    defaults.remove("showNameInMenuBar");
    // Taken after the deletion, so the second run is shown to leave the file the same byte for
    // byte.
    const QByteArray defaultsAfterDelete = TestEnv::read(Paths::defaultsFile());
    Paths::resetForTesting();
    IniDefaults again(Paths::defaultsFile()); // a new process
    migrateFromOlderVersions(again);
    QCOMPARE(TestEnv::read(Paths::defaultsFile()), defaultsAfterDelete);
    QVERIFY(!IniDefaults(Paths::defaultsFile()).contains("showNameInMenuBar"));
    // Proves that the first run did copy the key. Without this, its absence after the second run
    // would show nothing.
    QVERIFY(defaultsAfterFirst.contains("showNameInMenuBar"));
}

QTEST_GUILESS_MAIN(TestPaths)
#include "tst_paths.moc"
