#include "TestEnv.h"

#include "core/Settings.h"
#include "core/UserDefaults.h"
#include "platform/SystemLog.h"

#include <QSignalSpy>

using namespace tovali;

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void freshSystem();
    void assignmentWritesAndPublishes();
    void survivesRestart();
    void deletedKeyReadsRegistered();
    void garbledFileKeptAside();
};

void TestSettings::freshSystem()
{
    TestEnv env;
    Settings s;
    QVERIFY(s.shareSessions());
    QVERIFY(s.showNameInMenuBar());
    QVERIFY(!s.forceClassicTheme());
    // Registered defaults are never written.
    QVERIFY(!QFileInfo::exists(Paths::defaultsFile()));
}

void TestSettings::assignmentWritesAndPublishes()
{
    TestEnv env;
    Settings s;
    QSignalSpy share(&s, &Settings::shareSessionsChanged);
    QSignalSpy name(&s, &Settings::showNameInMenuBarChanged);
    s.setShareSessions(true); // the value it already has
    QCOMPARE(share.size(), 1);
    QVERIFY(UserDefaults(Paths::defaultsFile()).contains("shareSessions"));
    s.setShowNameInMenuBar(false);
    QCOMPARE(name.size(), 1);
    QCOMPARE(name.first().first().toBool(), false);
    QVERIFY(!s.showNameInMenuBar());
}

void TestSettings::survivesRestart()
{
    TestEnv env;
    {
        Settings s;
        s.setShowNameInMenuBar(false);
        s.setShareSessions(false);
    }
    Paths::resetForTesting(); // a new process
    Settings again;
    QVERIFY(!again.showNameInMenuBar());
    QVERIFY(!again.shareSessions());
}

void TestSettings::deletedKeyReadsRegistered()
{
    TestEnv env;
    {
        Settings s;
        s.setShowNameInMenuBar(false);
    }
    {
        UserDefaults outside(Paths::defaultsFile());
        outside.remove("showNameInMenuBar");
    }
    Paths::resetForTesting();
    Settings again;
    QVERIFY(again.showNameInMenuBar());
}

void TestSettings::garbledFileKeptAside()
{
    TestEnv env;
    const QByteArray garbage("not a preferences file\n\x01\x02[[[\n");
    TestEnv::write(Paths::defaultsFile(), garbage);
    SystemLog::Capture capture;
    Settings s;
    QVERIFY(s.shareSessions());
    s.setShareSessions(false);

    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().startsWith("Tovali: preferences file"));
    const QStringList kept =
        QDir(Paths::storeDir()).entryList({"defaults.unreadable-*.conf"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(TestEnv::read(Paths::storeDir() + "/" + kept.first()), garbage);
    QVERIFY(!UserDefaults(Paths::defaultsFile()).boolForKey("shareSessions"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
