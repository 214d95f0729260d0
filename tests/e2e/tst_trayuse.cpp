// The real program in a tray that reads its menu over the bus, and on a desktop with no tray at
// all: the menu's entries at work, failed opens told by notifications, and the advice given
// when nothing shows Tovali.
#include "NotificationStandin.h"
#include "StandinWorld.h"
#include "TrayWatcherStandin.h"

#include "core/ProfileFile.h"
#include "platform/linux/TrayTypes.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

using namespace tovali;

namespace {

const QString kNoTrayLine = "Tovali: no system tray is running; press Ctrl+Alt+Space or run "
                            "tovali again to open the panel";

// Work (Claude, installed) and Code (ChatGPT, not installed); the store adds Claude's usual
// account Main, so Code is the third.
struct Accounts {
    Profile work{QUuid::createUuid(), "Work", "Claude-Work", AppKind::claude};
    Profile code{QUuid::createUuid(), "Code", "ChatGPT-Code", AppKind::chatgpt};
    explicit Accounts(StandinWorld& w)
    {
        w.install("claude");
        TestEnv::write(w.configHome() + "/Tovali/profiles.json", ProfileFile::encode({work, code}));
    }
};

// Starts the program with the test's environment and more variables.
void start(QProcess& p, const QStringList& args = {}, const QMap<QString, QString>& vars = {})
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("QT_QPA_PLATFORM");
    for (auto it = vars.cbegin(); it != vars.cend(); ++it)
        e.insert(it.key(), it.value());
    p.setProcessEnvironment(e);
    p.start(qEnvironmentVariable("TOVALI_BINARY"), args);
    QVERIFY(p.waitForStarted());
}

// Runs the program once with the arguments, to its end.
void run(const QStringList& args)
{
    QProcess p;
    start(p, args);
    QVERIFY(p.waitForFinished(15000));
}

// Whether the panel is visible, from the layout report of the running program.
bool panelVisible(const StandinWorld& w)
{
    const QString file = w.configHome() + "/Tovali/debug-layout.txt";
    QFile::remove(file);
    run({"--show", "dump"});
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(file); }, 15000))
        return false;
    return QString::fromUtf8(TestEnv::read(file)).section('\n', 0, 0).endsWith("visible true");
}

// The panel window's frame from the layout dump, as {{x, y}, {w, h}}.
QRect panelFrame(const StandinWorld& w)
{
    const QString file = w.configHome() + "/Tovali/debug-layout.txt";
    QFile::remove(file);
    run({"--show", "dump"});
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(file); }, 15000))
        return {};
    const QRegularExpressionMatch m =
        QRegularExpression("^panel: *window \\{\\{(-?\\d+), (-?\\d+)\\}, \\{(\\d+), (\\d+)\\}\\}")
            .match(QString::fromUtf8(TestEnv::read(file)));
    return m.hasMatch() ? QRect(m.captured(1).toInt(), m.captured(2).toInt(),
                                m.captured(3).toInt(), m.captured(4).toInt())
                        : QRect();
}

} // namespace

class TestTrayUse : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void menuEntriesAtWork();
    void noTrayIsTold();
};

void TestTrayUse::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the X server and the session bus of scripts/test.sh");
    registerTrayTypes();
}

void TestTrayUse::menuEntriesAtWork()
{
    StandinWorld w;
    const Accounts accounts(w);
    TrayWatcherStandin watcher;
    QVERIFY(watcher.start());
    NotificationStandin notifications;
    QVERIFY(notifications.start());
    QProcess tovali;
    tovali.setProcessChannelMode(QProcess::ForwardedChannels);
    start(tovali);
    QTRY_COMPARE_WITH_TIMEOUT(watcher.registered.size(), 1, 15000);
    const QString service = watcher.registered.first();

    // The entries by label, as a host reads them.
    QHash<QString, int> ids;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QDBusMessage m = QDBusMessage::createMethodCall(service, "/MenuBar",
                                                            "com.canonical.dbusmenu", "GetLayout");
            m << 0 << -1 << QStringList();
            const QDBusMessage reply = watcher.bus.call(m);
            DBusMenuLayout root;
            reply.arguments().value(1).value<QDBusArgument>() >> root;
            for (const QDBusVariant& child : root.children) {
                DBusMenuLayout entry;
                child.variant().value<QDBusArgument>() >> entry;
                ids.insert(entry.properties.value("label").toString(), entry.id);
            }
            return ids.contains("Code");
        }(),
        15000);
    const auto click = [&](const QString& label) {
        QDBusMessage m =
            QDBusMessage::createMethodCall(service, "/MenuBar", "com.canonical.dbusmenu", "Event");
        m << ids.value(label, -1) << QString("clicked") << QVariant::fromValue(QDBusVariant(0))
          << 0u;
        return watcher.bus.call(m).type() == QDBusMessage::ReplyMessage;
    };

    // Show Accounts opens the panel at the item: where the pointer was as the host opened the
    // menu, not where the menu's entry was clicked.
    const QPoint item(1200, 300);
    QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(item.x()),
                                           QString::number(item.y())}),
             0);
    QDBusMessage aboutToShow = QDBusMessage::createMethodCall(service, "/MenuBar",
                                                              "com.canonical.dbusmenu", "AboutToShow");
    aboutToShow << 0;
    QCOMPARE(watcher.bus.call(aboutToShow).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(QProcess::execute("xdotool", {"mousemove", "200", "800"}), 0);
    QVERIFY(click("Show Accounts"));
    QTRY_VERIFY_WITH_TIMEOUT(panelVisible(w), 15000);
    const QRect frame = panelFrame(w);
    QVERIFY2(qAbs(frame.center().x() - item.x()) < frame.width() &&
                 qAbs(frame.top() - item.y()) < 40,
             qPrintable(QStringLiteral("panel at %1,%2 %3x%4")
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())));
    run({"--show", "hide"});
    QTRY_VERIFY_WITH_TIMEOUT(!panelVisible(w), 15000);

    // An account whose app is missing, from the menu: a notification with the panel's text,
    // and a second attempt takes its place.
    QVERIFY(click("Code"));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 1, 15000);
    const NotificationStandin::Shown first = notifications.shown[0];
    QCOMPARE(first.app, "Tovali");
    QCOMPARE(first.summary, "Couldn't open Code");
    QCOMPARE(first.body, "ChatGPT isn't installed. Get it from chatgpt.com/download.");
    QCOMPARE(first.hints.value("desktop-entry").toString(), "live.tovali");
    QCOMPARE(first.replaces, 0u);
    QVERIFY(click("Code"));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 2, 15000);
    QCOMPARE(notifications.shown[1].replaces, first.id);

    // While the panel is open its error line tells it, and no notification does; the next
    // failure with the panel closed is the marker that none came.
    run({"--show", "list"});
    QTRY_VERIFY_WITH_TIMEOUT(panelVisible(w), 15000);
    QVERIFY(click("Code"));
    run({"--show", "hide"});
    QTRY_VERIFY_WITH_TIMEOUT(!panelVisible(w), 15000);
    QVERIFY(click("Code"));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 3, 15000);
    QCOMPARE(notifications.shown[2].replaces, first.id);

    // Quit Tovali ends the program cleanly.
    QVERIFY(click("Quit Tovali"));
    QVERIFY(tovali.waitForFinished(15000));
    QCOMPARE(tovali.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tovali.exitCode(), 0);
}

void TestTrayUse::noTrayIsTold()
{
    // No watcher and no XEmbed tray on a GNOME desktop.
    StandinWorld w;
    const Accounts accounts(w);
    NotificationStandin notifications;
    QVERIFY(notifications.start());
    const QMap<QString, QString> vars{{"TOVALI_TRAY_WAIT_MS", "300"},
                                      {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"}};
    QProcess tovali;
    QByteArray err;
    start(tovali, {}, vars);
    QTRY_VERIFY_WITH_TIMEOUT((err += tovali.readAllStandardError()).contains(kNoTrayLine.toUtf8()),
                             15000);
    QCOMPARE(err.count(kNoTrayLine.toUtf8()), 1);
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 1, 15000);
    QCOMPARE(notifications.shown[0].summary, "No system tray is running");
    QCOMPARE(notifications.shown[0].body,
             "Press Ctrl+Alt+Space or run tovali again to open the panel. Install the "
             "AppIndicator extension to see Tovali in the top bar.");
    ::kill(pid_t(tovali.processId()), SIGTERM);
    QVERIFY(tovali.waitForFinished(15000));

    // The next start logs the line again, but tells no more: a failed open by hot key after the
    // line is the marker that no other notification came before it.
    QProcess again;
    QByteArray againErr;
    start(again, {}, vars);
    QTRY_VERIFY_WITH_TIMEOUT(
        (againErr += again.readAllStandardError()).contains(kNoTrayLine.toUtf8()), 15000);
    QVERIFY(QProcess::execute("xdotool", {"key", "ctrl+alt+3"}) == 0); // Code, after Main
    QTRY_COMPARE_WITH_TIMEOUT(notifications.shown.size(), 2, 15000);
    QCOMPARE(notifications.shown[1].summary, "Couldn't open Code");
    ::kill(pid_t(again.processId()), SIGTERM);
    QVERIFY(again.waitForFinished(15000));
}

QTEST_GUILESS_MAIN(TestTrayUse)
#include "tst_trayuse.moc"
