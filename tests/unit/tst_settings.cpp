#include "Forked.h"
#include "Planted.h"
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
    void defaultsFileChecked_data();
    void defaultsFileChecked();
    void checkedBeforeEachWrite();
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

void TestSettings::defaultsFileChecked_data()
{
    QTest::addColumn<QString>("kind"); // what stands in the defaults file's place
    QTest::addColumn<QString>("reason");

    // clang-format off
    QTest::newRow("FIFO") << "fifo" << "not a regular file (a FIFO)";
    QTest::newRow("link to /dev/zero") << "dev zero" << "not a regular file (a symbolic link)";
    QTest::newRow("link to a file") << "link" << "not a regular file (a symbolic link)";
    QTest::newRow("past the limit") << "large" << "larger than 1 MB";
    QTest::newRow("folder") << "folder" << "not a regular file (a folder)";
    // clang-format on
}

void TestSettings::defaultsFileChecked()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    TestEnv env;
    Planted::plant(Paths::defaultsFile(), kind, qint64(2) << 20);
    const mode_t type = Planted::typeAt(Paths::defaultsFile());

    // In a child under a deadline: QSettings reading a FIFO would never return.
    const int result = Forked::run([&] {
        SystemLog::Capture capture;
        IniDefaults defaults(Paths::defaultsFile());
        Settings s(defaults);
        int failed = Forked::expect(s.shareSessions(), "not the registered default");
        s.setShareSessions(false);
        const QStringList lines = capture.lines();
        failed += Forked::expect(lines.size() == 1 && lines.first().contains(reason) &&
                                     lines.first().contains("kept as"),
                                 lines.join('|'));
        failed += Forked::expect(
            !IniDefaults(Paths::defaultsFile()).object("shareSessions").toBool(), "not saved");
        return failed;
    });
    QCOMPARE(result, 0);
    const QStringList kept =
        QDir(Paths::storeDir())
            .entryList({"defaults.unreadable-*.conf"}, QDir::AllEntries | QDir::System);
    QCOMPARE(kept.size(), 1);
    QCOMPARE(Planted::typeAt(Paths::storeDir() + "/" + kept.first()), type);
}

void TestSettings::checkedBeforeEachWrite()
{
    TestEnv env;
    const QByteArray file = QFile::encodeName(Paths::defaultsFile());
    const int result = Forked::run([&] {
        IniDefaults defaults(Paths::defaultsFile());
        Settings s(defaults);
        s.setShowNameInTray(false);
        // Someone puts a FIFO in the file's place while Tovali runs.
        ::unlink(file.constData());
        ::mkfifo(file.constData(), 0600);
        SystemLog::Capture capture;
        s.setShareSessions(false);
        const QStringList lines = capture.lines();
        int failed = Forked::expect(lines.size() == 1 && lines.first().contains("(a FIFO)"),
                                    lines.join('|'));
        failed += Forked::expect(Planted::typeAt(Paths::defaultsFile()) == S_IFREG,
                                 "no regular file written");
        failed += Forked::expect(
            !IniDefaults(Paths::defaultsFile()).object("shareSessions").toBool(), "not saved");
        return failed;
    });
    QCOMPARE(result, 0);
    QCOMPARE(QDir(Paths::storeDir()).entryList({"defaults.unreadable-*.conf"}, QDir::System).size(),
             1);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
