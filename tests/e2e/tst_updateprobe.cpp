// The "updateprobe" request served by the running program: the probe's line lands in the store
// folder's debug-updates.txt.
#include "TestEnv.h"

#include <QProcess>

class TestUpdateProbe : public QObject {
    Q_OBJECT
private slots:
    void unconfiguredBuildSaysSo();
};

void TestUpdateProbe::unconfiguredBuildSaysSo()
{
    const QString binary = qEnvironmentVariable("TOVALI_BINARY");
    QVERIFY2(QFileInfo(binary).isExecutable(), "TOVALI_BINARY must name the built program");
    TestEnv env;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("HOME", env.home());
    e.insert("XDG_CONFIG_HOME", env.configHome());
    e.insert("XDG_DATA_HOME", env.dataHome());
    e.insert("XDG_DATA_DIRS", env.systemData());
    e.remove("QT_QPA_PLATFORM");
    // Built without a feed key (the default), whatever the defaults say.
    TestEnv::write(env.configHome() + "/Tovali/defaults.conf",
                   "[General]\ndebugFeedURL=http://127.0.0.1:9/appcast.xml\n");

    QProcess tray;
    tray.setProcessEnvironment(e);
    tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tray.start(binary, {});
    QVERIFY(tray.waitForStarted());

    const QString file = env.configHome() + "/Tovali/debug-updates.txt";
    const auto ask = [&] {
        QProcess show;
        show.setProcessEnvironment(e);
        show.start(binary, {"--show", "updateprobe"});
        show.waitForFinished(15000);
    };
    // The request is a signal nobody queues: asked again until the program listens.
    QTRY_VERIFY_WITH_TIMEOUT((ask(), QFile::exists(file)), 20000);
    // "checking…" first, replaced by the outcome.
    QTRY_COMPARE(TestEnv::read(file), QByteArray("updates not configured in this build\n"));

    tray.terminate();
    QVERIFY(tray.waitForFinished(10000));
    QCOMPARE(tray.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestUpdateProbe)
#include "tst_updateprobe.moc"
