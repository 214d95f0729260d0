// The real program's tray item, seen from a StatusNotifierWatcher stand-in on the test's bus.
#include "TestEnv.h"
#include "TrayWatcherStandin.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>

#include <csignal>

// Starts the program on a private home, waits for its tray item to register, reads the item's
// properties over the bus, then ends the program with SIGTERM and checks that its saved profiles
// are unchanged.
class TestTray : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void registersAndEndsCleanly();
};

void TestTray::initTestCase()
{
    // A skip here skips the test functions of the class too, so they need no check of their own.
    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the X server and the session bus of scripts/test.sh");
}

void TestTray::registersAndEndsCleanly()
{
    TestEnv env;
    // Started before the program, so that the watcher is there when the item comes to register.
    TrayWatcherStandin watcher;
    QVERIFY(watcher.start());

    QProcess tovali;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("HOME", env.home());
    e.insert("XDG_CONFIG_HOME", env.configHome());
    e.insert("XDG_DATA_HOME", env.dataHome());
    e.insert("XDG_DATA_DIRS", env.systemData());
    // An inherited platform choice would override the one the program makes for itself.
    e.remove("QT_QPA_PLATFORM");
    tovali.setProcessEnvironment(e);
    tovali.setProcessChannelMode(QProcess::ForwardedChannels);
    tovali.start(qEnvironmentVariable("TOVALI_BINARY"));
    QVERIFY(tovali.waitForStarted());

    QTRY_COMPARE_WITH_TIMEOUT(watcher.registered.size(), 1, 15000);
    const QString service = watcher.registered.first();
    // Get wraps its value in a variant, hence the two steps to unpack it. An error reply unpacks
    // to an invalid variant, which reads as an empty string.
    const auto get = [&](const QString& name) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                        "org.freedesktop.DBus.Properties", "Get");
        m << QString("org.kde.StatusNotifierItem") << name;
        const QDBusMessage reply = watcher.bus.call(m);
        return reply.arguments().value(0).value<QDBusVariant>().variant();
    };
    QCOMPARE(get("Title").toString(), "Tovali");
    QCOMPARE(get("IconName").toString(), "live.tovali");
    QCOMPARE(get("XAyatanaLabel").toString(), ""); // no account has been in front

    const QByteArray profiles = TestEnv::read(env.configHome() + "/Tovali/profiles.json");
    // Without this, two empty reads would pass the comparison after the exit.
    QVERIFY(!profiles.isEmpty());
    ::kill(pid_t(tovali.processId()), SIGTERM);
    QVERIFY(tovali.waitForFinished(15000));
    // Checked first because the exit code means nothing after a crash.
    QCOMPARE(tovali.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tovali.exitCode(), 0);
    QCOMPARE(TestEnv::read(env.configHome() + "/Tovali/profiles.json"), profiles);
}

QTEST_GUILESS_MAIN(TestTray)
#include "tst_tray.moc"
