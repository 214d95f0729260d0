// A day with Tovali: the real program under the test's X server and window manager, on a session
// bus of its own with a tray watcher stand-in, opening stand-in apps through their desktop
// entries the way a user would, by hot keys, the switcher and the tray item.
#include "StandinWorld.h"
#include "TrayWatcherStandin.h"

#include "core/ProfileFile.h"
#include "platform/linux/TrayTypes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

using namespace tovali;

namespace {

// Runs an X tool to its end; true when it succeeded.
bool x(const QString& program, const QStringList& args)
{
    return QProcess::execute(program, args) == 0;
}

} // namespace

class TestDay : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void aDayWithTovali();

private:
    static QString binary() { return qEnvironmentVariable("TOVALI_BINARY"); }
};

void TestDay::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the X server and the session bus of scripts/test.sh");
    QVERIFY2(QFileInfo(binary()).isExecutable(), "TOVALI_BINARY must name the built program");
    registerTrayTypes();
}

void TestDay::aDayWithTovali()
{
    StandinWorld w;
    w.install("claude");
    w.install("chatgpt");
    const Profile work{QUuid::createUuid(), "Work", "Claude-Work", AppKind::claude};
    const Profile personal{QUuid::createUuid(), "Personal", "Claude-Personal", AppKind::claude};
    const Profile code{QUuid::createUuid(), "Code", "ChatGPT-Code", AppKind::chatgpt};
    TestEnv::write(w.configHome() + "/Tovali/profiles.json",
                   ProfileFile::encode({work, personal, code}));
    TrayWatcherStandin watcher;
    QVERIFY(watcher.start());

    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("QT_QPA_PLATFORM");
    const auto start = [&](QProcess& p, const QStringList& args = {}) {
        p.setProcessEnvironment(e);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(binary(), args);
        return p.waitForStarted();
    };
    QProcess tovali;
    QVERIFY(start(tovali));
    QTRY_COMPARE_WITH_TIMEOUT(watcher.registered.size(), 1, 15000);
    QString service = watcher.registered.last();
    const QByteArray profiles = TestEnv::read(w.configHome() + "/Tovali/profiles.json");

    const auto property = [&](const QString& name) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                        "org.freedesktop.DBus.Properties", "Get");
        m << QString("org.kde.StatusNotifierItem") << name;
        return watcher.bus.call(m).arguments().value(0).value<QDBusVariant>().variant();
    };
    const auto label = [&] { return property("XAyatanaLabel").toString(); };
    // The tool tip's description and the icon's images, as a host reads them.
    const auto description = [&] {
        DBusToolTip tip;
        property("ToolTip").value<QDBusArgument>() >> tip;
        return tip.description;
    };
    const auto icon = [&] {
        DBusImageList images;
        property("IconPixmap").value<QDBusArgument>() >> images;
        QList<QByteArray> pixels;
        for (const DBusImage& image : images)
            pixels.append(image.data);
        return pixels;
    };
    const auto activate = [&](int px, int py) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                        "org.kde.StatusNotifierItem", "Activate");
        m << px << py;
        return watcher.bus.call(m).type() == QDBusMessage::ReplyMessage;
    };
    // The layout report the running program writes on request, as "panel" and "switcher" lines.
    const QString dumpFile = w.configHome() + "/Tovali/debug-layout.txt";
    const auto dump = [&] {
        QFile::remove(dumpFile);
        QProcess p;
        start(p, {"--show", "dump"});
        p.waitForFinished(15000);
        (void)QTest::qWaitFor([&] { return QFileInfo::exists(dumpFile); }, 15000);
        return QString::fromUtf8(TestEnv::read(dumpFile));
    };
    const auto visible = [&](const QString& window) {
        const QString line =
            dump().section('\n', window == "panel" ? 0 : 1, window == "panel" ? 0 : 1);
        return line.endsWith("visible true");
    };
    const auto contentSize = [&] {
        const QRegularExpressionMatch m =
            QRegularExpression(R"(^panel:.*\| content \{\{-?\d+, -?\d+\}, \{(\d+), (\d+)\}\})")
                .match(dump());
        return QSize(m.captured(1).toInt(), m.captured(2).toInt());
    };
    const auto panelTopLeft = [&] {
        const QRegularExpressionMatch m =
            QRegularExpression(R"(^panel:\s+window \{\{(-?\d+), (-?\d+)\})").match(dump());
        return QPoint(m.captured(1).toInt(), m.captured(2).toInt());
    };

    // Nobody in front yet.
    QCOMPARE(label(), "");
    QCOMPARE(property("Title").toString(), "Tovali accounts");
    // The symbolic icon by name; a copy not installed shows hosts where to find it.
    QCOMPARE(property("IconName").toString(), "live.tovali-symbolic");
    const QString themePath = property("IconThemePath").toString();
    QVERIFY2(QFileInfo(themePath + "/hicolor/symbolic/apps/live.tovali-symbolic.svg").isFile(),
             qPrintable(themePath));

    // The switcher by hot key; part of a name and Return opens that account.
    QVERIFY(x("xdotool", {"key", "ctrl+alt+space"}));
    QTRY_VERIFY_WITH_TIMEOUT(visible("switcher"), 15000);
    QVERIFY(x("xdotool", {"type", "--delay", "30", "pers"}));
    QVERIFY(x("xdotool", {"key", "Return"}));
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(personal.dataFolder()), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(label(), "Personal", 15000);
    QVERIFY(!visible("switcher"));
    QCOMPARE(description(), "Personal is in front");
    // The account's initials are the icon now, at the four sizes trays ask for most.
    QCOMPARE(property("IconName").toString(), "");
    const QList<QByteArray> personalBadge = icon();
    QCOMPARE(personalBadge.size(), 4);

    const auto quit = [&](const Profile& account) {
        const QMap<qint64, QStringList> running = w.processes();
        for (auto it = running.cbegin(); it != running.cend(); ++it) {
            if (it.value().contains("--user-data-dir=" + account.dataFolder()) &&
                !it.value().join(' ').contains("--type="))
                ::kill(pid_t(it.key()), SIGTERM);
        }
    };
    quit(personal);
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(personal.dataFolder()), 0, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(label(), "", 15000);

    // Ctrl+Alt+1 opens the first account of the list and the title follows.
    QVERIFY(x("xdotool", {"key", "ctrl+alt+1"}));
    QTRY_COMPARE_WITH_TIMEOUT(w.instancesFor(work.dataFolder()), 1, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(label(), "Work", 15000);
    QCOMPARE(description(), "Work is in front");
    QCOMPARE(icon().size(), 4);
    QVERIFY(icon() != personalBadge); // other initials

    // Quitting the instance in front clears the title, with no other account's window left to
    // come to the front.
    quit(work);
    QTRY_COMPARE_WITH_TIMEOUT(label(), "", 15000);
    QCOMPARE(description(), "");
    QCOMPARE(property("IconName").toString(), "live.tovali-symbolic");
    QCOMPARE(icon().size(), 5);

    // Before the tray item was ever clicked, a show request opens the panel where the pointer
    // is at the time.
    const auto showAt = [&](const QString& page) {
        QProcess show;
        QVERIFY(start(show, {"--show", page}));
        QVERIFY(show.waitForFinished(15000));
    };
    for (const int pointerX : {300, 1300}) {
        QVERIFY(x("xdotool", {"mousemove", QString::number(pointerX), "600"}));
        showAt("list");
        QTRY_VERIFY_WITH_TIMEOUT(visible("panel"), 15000);
        const QPoint near = panelTopLeft();
        QVERIFY2(near.x() <= pointerX && pointerX <= near.x() + 360, qPrintable(dump()));
        showAt("hide");
        QTRY_VERIFY_WITH_TIMEOUT(!visible("panel"), 15000);
    }

    // The tray item opens the panel at the point it gives, and closes it again.
    QVERIFY(activate(1200, 4));
    QTRY_VERIFY_WITH_TIMEOUT(visible("panel"), 15000);
    const QPoint at = panelTopLeft();
    const QSize listSize = contentSize();
    QCOMPARE(listSize.width(), 360);
    QVERIFY2(at.y() >= 4 && at.y() <= 40, qPrintable(dump()));
    QVERIFY2(std::abs(at.x() + 180 - 1200) <= 200, qPrintable(dump()));
    QVERIFY(activate(1200, 4));
    QTRY_VERIFY_WITH_TIMEOUT(!visible("panel"), 15000);

    // A click on the tray first takes the focus from the panel, which closes it; the click's own
    // activation right after must not open it again.
    // Another program's window stands in for the tray.
    w.startByHand(w.bin() + "/claude-app", {"--user-data-dir=" + w.root() + "/tray"});
    QStringList others;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            others.clear();
            for (qint64 pid : w.processes().keys())
                others += StandinWorld::windowIds(pid);
            return !others.isEmpty();
        }(),
        15000);
    QVERIFY(activate(1200, 4));
    QTRY_VERIFY_WITH_TIMEOUT(visible("panel"), 15000);
    QVERIFY(x("xdotool", {"mousemove", "--window", others.first(), "5", "5", "click", "1"}));
    QVERIFY(activate(1200, 4));
    QTRY_VERIFY_WITH_TIMEOUT(!visible("panel"), 15000);
    QVERIFY(!visible("panel"));

    // A show request from the command line opens the settings page.
    {
        QProcess show;
        QVERIFY(start(show, {"--show", "settings"}));
        QVERIFY(show.waitForFinished(15000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(visible("panel"), 15000);
    // Under the tray item again, wherever the pointer is now.
    QVERIFY2(panelTopLeft().y() <= 40, qPrintable(dump()));
    // The settings page, not the list: the panel has its size, and goes back to the list's.
    QTRY_VERIFY_WITH_TIMEOUT(contentSize().height() > listSize.height(), 15000);
    {
        QProcess show;
        QVERIFY(start(show, {"--show", "list"}));
        QVERIFY(show.waitForFinished(15000));
    }
    QTRY_COMPARE_WITH_TIMEOUT(contentSize(), listSize, 15000);

    // A tray that restarts gets the item again.
    watcher.stop();
    watcher.registered.clear();
    QVERIFY(watcher.start());
    QTRY_COMPARE_WITH_TIMEOUT(watcher.registered.size(), 1, 15000);
    service = watcher.registered.last();
    QCOMPARE(property("Title").toString(), "Tovali accounts");

    // A second start hands over to the first, which shows its panel.
    {
        QProcess hide;
        QVERIFY(start(hide, {"--show", "hide"}));
        QVERIFY(hide.waitForFinished(15000));
        QTRY_VERIFY_WITH_TIMEOUT(!visible("panel"), 15000);
        QProcess second;
        QVERIFY(start(second));
        QVERIFY(second.waitForFinished(15000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(visible("panel"), 15000);
    QCOMPARE(watcher.registered.size(), 1); // the second copy never put up an item

    // A whole day without an update check never mapped the network stack.
    const QByteArray maps = TestEnv::read(QString("/proc/%1/maps").arg(tovali.processId()));
    QVERIFY(maps.contains("libQt6Widgets"));
    QVERIFY(!maps.contains("libQt6Network"));

    // SIGTERM ends the day cleanly, the accounts as they were.
    ::kill(pid_t(tovali.processId()), SIGTERM);
    QVERIFY(tovali.waitForFinished(15000));
    QCOMPARE(tovali.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tovali.exitCode(), 0);
    QCOMPARE(TestEnv::read(w.configHome() + "/Tovali/profiles.json"), profiles);
}

QTEST_GUILESS_MAIN(TestDay)
#include "tst_day.moc"
