// The accounts' windows under classes of their own: the real window system over the test's X
// server and window manager, with stand-in apps started by the launcher and by hand.
#include "LivePlatform.h"
#include "StandinWorld.h"

#include <QProcess>
#include <QRegularExpression>

using namespace tovali;

namespace {

constexpr int kWait = 15000;

// WM_CLASS of the window as another X client reads it: "instance class".
QString wmClass(const QString& window)
{
    QProcess p;
    p.start("xprop", {"-id", window, "WM_CLASS"});
    p.waitForFinished();
    const QRegularExpressionMatch m =
        QRegularExpression("\"([^\"]*)\", \"([^\"]*)\"").match(QString::fromUtf8(p.readAll()));
    return m.hasMatch() ? m.captured(1) + ' ' + m.captured(2) : QString();
}

QStringList classesOf(qint64 pid)
{
    QStringList classes;
    for (const QString& window : StandinWorld::windowIds(pid))
        classes.append(wmClass(window));
    return classes;
}

} // namespace

class TestWindowClass : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reclassedInstancesStayRecognised();
};

void TestWindowClass::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the X server of scripts/test.sh");
}

// A window is reclassed when it maps, also one that maps after its process was named; a window
// of a process not named keeps its class. The reclassed instance is found, keyed, activated and
// quit exactly as before.
void TestWindowClass::reclassedInstancesStayRecognised()
{
    StandinWorld w;
    // Started without a window: the window maps only when the account is opened again.
    w.install("claude", "--windowless");
    LivePlatform live;
    QVERIFY(live.windows);
    Launcher l(live.platform());
    const Profile a{QUuid::createUuid(), "A", "Claude-A", AppKind::claude};
    const QString classA = "live.tovali.account_aaaaaaaa";

    l.open(a);
    QTRY_VERIFY_WITH_TIMEOUT(l.isRunning(a), kWait);
    const qint64 pidA = l.running().value(a.instanceKey());
    live.windows->setWindowClasses({{pidA, classA}});
    QCOMPARE(StandinWorld::windowsOf(pidA), 0);

    // The app's default instance, started by hand with a window of its own.
    const qint64 byHand = w.startByHand(w.bin() + "/claude-app", {"--app-name=Claude"});
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::windowsOf(byHand), 1, kWait);

    l.open(a); // no window yet: the app is asked to show one
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::windowsOf(pidA), 1, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(classesOf(pidA), QStringList{classA + ' ' + classA}, kWait);
    QCOMPARE(classesOf(byHand), QStringList{"claude-app claude-app"});

    // Recognised and keyed as before, by its process, never by its windows' class.
    l.refresh();
    QCOMPARE(l.running().value(a.instanceKey()), pidA);
    const Profile claudeDefault{QUuid::createUuid(), "Claude", std::nullopt, AppKind::claude};
    QCOMPARE(l.running().value(claudeDefault.instanceKey()), byHand);

    // Activated: the default instance to the front, then the account again.
    l.open(claudeDefault);
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::activePid(), byHand, kWait);
    l.open(a);
    QTRY_COMPARE_WITH_TIMEOUT(StandinWorld::activePid(), pidA, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(l.frontKey().value_or(QString()), a.instanceKey(), kWait);
    QCOMPARE(w.instancesFor(a.dataFolder()), 1);

    // Naming no process any more leaves the class as it is, and touches no other window.
    live.windows->setWindowClasses({});
    QCOMPARE(classesOf(pidA), QStringList{classA + ' ' + classA});

    // Quit as before.
    l.quit(a);
    QTRY_VERIFY_WITH_TIMEOUT(!l.isRunning(a), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(a.dataFolder()), 0, kWait);
    QVERIFY(l.running().contains(claudeDefault.instanceKey()));
}

QTEST_MAIN(TestWindowClass)
#include "tst_windowclass.moc"
