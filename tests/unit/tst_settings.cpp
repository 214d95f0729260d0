#include "TestEnv.h"

#include "core/IniDefaults.h"
#include "core/Settings.h"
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
    IniDefaults defaults(Paths::defaultsFile());
    Settings s(defaults);
    QVERIFY(s.shareSessions());
    QVERIFY(s.showNameInTray());
    // Registered defaults are never written.
    QVERIFY(!QFileInfo::exists(Paths::defaultsFile()));
}

void TestSettings::assignmentWritesAndPublishes()
{
    TestEnv env;
    IniDefaults defaults(Paths::defaultsFile());
    Settings s(defaults);
    QSignalSpy share(&s, &Settings::shareSessionsChanged);
    QSignalSpy name(&s, &Settings::showNameInTrayChanged);
    s.setShareSessions(true); // the value it already has
    QCOMPARE(share.size(), 1);
    QVERIFY(IniDefaults(Paths::defaultsFile()).contains("shareSessions"));
    s.setShowNameInTray(false);
    QCOMPARE(name.size(), 1);
    QCOMPARE(name.first().first().toBool(), false);
    QVERIFY(!s.showNameInTray());
}

void TestSettings::survivesRestart()
{
    TestEnv env;
    {
        IniDefaults defaults(Paths::defaultsFile());
        Settings s(defaults);
        s.setShowNameInTray(false);
        s.setShareSessions(false);
    }
    Paths::resetForTesting(); // a new process
    IniDefaults againDefaults(Paths::defaultsFile());
    Settings again(againDefaults);
    QVERIFY(!again.showNameInTray());
    QVERIFY(!again.shareSessions());
}

void TestSettings::deletedKeyReadsRegistered()
{
    TestEnv env;
    {
        IniDefaults defaults(Paths::defaultsFile());
        Settings s(defaults);
        s.setShowNameInTray(false);
    }
    {
        IniDefaults outside(Paths::defaultsFile());
        outside.remove("showNameInMenuBar");
    }
    Paths::resetForTesting();
    IniDefaults againDefaults(Paths::defaultsFile());
    Settings again(againDefaults);
    QVERIFY(again.showNameInTray());
}

void TestSettings::garbledFileKeptAside()
{
    TestEnv env;
    const QByteArray garbage("not a preferences file\n\x01\x02[[[\n");
    TestEnv::write(Paths::defaultsFile(), garbage);
    SystemLog::Capture capture;
    IniDefaults defaults(Paths::defaultsFile());
    Settings s(defaults);
    QVERIFY(s.shareSessions());
    s.setShareSessions(false);

    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().startsWith("Tovali: preferences file"));
    const QStringList kept =
        QDir(Paths::storeDir()).entryList({"defaults.unreadable-*.conf"}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(TestEnv::read(Paths::storeDir() + "/" + kept.first()), garbage);
    QVERIFY(!IniDefaults(Paths::defaultsFile()).boolForKey("shareSessions"));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
