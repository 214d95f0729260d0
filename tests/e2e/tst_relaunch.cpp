// "Install and Relaunch" end to end: the real program, built with the tests' key and started as
// an AppImage, finds a newer version of itself on a feed server on 127.0.0.1 at its first
// scheduled check, shows the update window, and is told to install it with a click on the
// window's button. Afterwards exactly one Tovali runs: the new one, holding the session, even
// when the old one is slow to end.
#include "TestEnv.h"
#include "updates/Appcast.h"
#include "updates/FeedServer.h"
#include "updates/SigningKey.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDirIterator>
#include <QProcess>

#include <csignal>

namespace {

// Runs a program to its end; its standard output, trimmed.
QString output(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(15000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The processes running the program, by its executable.
QList<qint64> running(const QString& program)
{
    QList<qint64> pids;
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QDirIterator it(QStringLiteral("/proc"));
    while (it.hasNext()) {
        const QString dir = it.next();
        bool number = false;
        const qint64 pid = QFileInfo(dir).fileName().toLongLong(&number);
        if (number && QFileInfo(dir + QStringLiteral("/exe")).symLinkTarget() == wanted)
            pids.append(pid);
    }
    return pids;
}

bool alive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 &&
           !TestEnv::read(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z ");
}

// Whether the process holds a pidfd of the other one, which is how it waits for it to end.
bool waitsFor(qint64 pid, qint64 other)
{
    const QString folder = QStringLiteral("/proc/%1/fdinfo").arg(pid);
    const QByteArray line = "\nPid:\t" + QByteArray::number(other) + '\n';
    for (const QString& fd : QDir(folder).entryList(QDir::Files)) {
        if (TestEnv::read(folder + u'/' + fd).contains(line))
            return true;
    }
    return false;
}

} // namespace

class TestRelaunch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void exactlyOneNewTovaliRuns();
};

void TestRelaunch::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the X server and the session bus of scripts/test.sh");
    QVERIFY(QFileInfo(QStringLiteral(TOVALI_KEYED)).isExecutable());
}

void TestRelaunch::exactlyOneNewTovaliRuns()
{
    const QString program = QStringLiteral(TOVALI_KEYED);
    QVERIFY2(running(program).isEmpty(), "a Tovali with the tests' key runs already");
    TestEnv env;
    FeedServer server;
    const SigningKey key = SigningKey::tests();

    // Each version says it started, then becomes the program, keeping its process.
    const QString starts = env.root() + QStringLiteral("/starts");
    const QString appImage = env.root() + QStringLiteral("/Apps/Tovali.AppImage");
    TestEnv::write(appImage, QStringLiteral("#!/bin/sh\necho old $$ >> '%1'\nexec '%2' \"$@\"\n")
                                 .arg(starts, program)
                                 .toUtf8());
    QFile::setPermissions(appImage, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TestEnv::write(
        env.configHome() + QStringLiteral("/Tovali/defaults.conf"),
        "[General]\ndebugFeedURL=" + server.url(QStringLiteral("/appcast.xml")).toEncoded() + "\n");

    // Started the way an AppImage starts its program: from a folder named in APPDIR.
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("QT_QPA_PLATFORM"));
    e.insert(QStringLiteral("APPIMAGE"), appImage);
    e.insert(QStringLiteral("APPDIR"), QFileInfo(program).canonicalPath());
    QProcess old;
    old.setProcessEnvironment(e);
    old.setProcessChannelMode(QProcess::ForwardedChannels);
    old.start(appImage, {});
    QVERIFY(old.waitForStarted());

    // The new version holds the old one still while it starts, so the old one cannot end (and
    // let the session go) before the new one looks for it, however the two race.
    const QByteArray newer =
        QStringLiteral("#!/bin/sh\nkill -STOP %1\necho new $$ >> '%2'\nexec '%3' \"$@\"\n")
            .arg(old.processId())
            .arg(starts, program)
            .toUtf8();
    server.set(QStringLiteral("/Tovali-9.9.9.AppImage"), newer);
    Feed::Item item;
    item.version = QStringLiteral("9.9.9");
    item.displayVersion = QStringLiteral("9.9.9");
    item.archives.append({tovali::ArchiveType::appImage,
                          server.url(QStringLiteral("/Tovali-9.9.9.AppImage")).toString(),
                          newer.size(), key.sign(newer)});
    const QByteArray feed = Feed::document({item});
    server.set(QStringLiteral("/appcast.xml"), feed);
    server.set(QStringLiteral("/appcast.xml.sig"), key.sign(feed));

    // The first scheduled check comes a minute after the start; with no notification service
    // on this bus, its find opens the update window at once.
    QString window;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(window = output(QStringLiteral("xdotool"),
                          {"search", "--onlyvisible", "--name", "^Software Update$"}))
             .isEmpty(),
        120000);
    window = window.section(u'\n', 0, 0);
    // "Install and Relaunch" is the last button of the bottom row, at the window's right edge
    // (no compositor here, so no shadow around the window).
    const QString shape =
        output(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", window});
    const int width = shape.section(QStringLiteral("WIDTH="), 1).section(u'\n', 0, 0).toInt();
    const int height = shape.section(QStringLiteral("HEIGHT="), 1).section(u'\n', 0, 0).toInt();
    QVERIFY2(width > 100 && height > 100, qPrintable(shape));
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                               {"mousemove", "--window", window, QString::number(width - 40),
                                QString::number(height - 34), "click", "1"}),
             0);

    // The new one starts (waited for with the event loop running: the feed server lives in it)
    // and, while the old one is held, it must wait for it rather than give up.
    QStringList started;
    QTRY_VERIFY_WITH_TIMEOUT(
        (started = QString::fromUtf8(TestEnv::read(starts)).split(u'\n', Qt::SkipEmptyParts))
                .size() == 2,
        60000);
    QVERIFY2(started[0].startsWith(QStringLiteral("old ")) &&
                 started[1].startsWith(QStringLiteral("new ")),
             qPrintable(started.join(u'|')));
    const qint64 successor = started[1].section(u' ', 1).toLongLong();
    QTRY_VERIFY_WITH_TIMEOUT(!alive(successor) || waitsFor(successor, old.processId()), 20000);
    QVERIFY2(alive(successor), "the new Tovali gave up while the old one held the session");
    ::kill(pid_t(old.processId()), SIGCONT);

    // The old one ends cleanly; the new one holds the session.
    QTRY_COMPARE_WITH_TIMEOUT(old.state(), QProcess::NotRunning, 20000);
    QCOMPARE(old.exitStatus(), QProcess::NormalExit);
    QCOMPARE(old.exitCode(), 0);
    QCOMPARE(TestEnv::read(appImage), newer);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(QStringLiteral("live.tovali")), 20000);
    QCOMPARE(qint64(bus->servicePid(QStringLiteral("live.tovali")).value()), successor);
    QCOMPARE(running(program), QList<qint64>{successor});

    ::kill(pid_t(successor), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(running(program).isEmpty(), 20000);
}

QTEST_GUILESS_MAIN(TestRelaunch)
#include "tst_relaunch.moc"
