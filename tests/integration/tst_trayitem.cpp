// The tray item against a StatusNotifierWatcher stand-in on the private session bus: what the
// item publishes, its label, its clicks, and registering again with a watcher that restarts.
#include "TrayWatcherStandin.h"

#include "platform/TrayItem.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/TrayTypes.h"

#include <QDBusArgument>
#include <QDBusReply>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QtTest>

using namespace tovali;

namespace {

// Reads one of the item's properties the way a tray host does.
QVariant itemProperty(const QString& service, const QString& name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, "/StatusNotifierItem",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QString("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QList<QImage> icons()
{
    QList<QImage> list;
    for (int size : {16, 32}) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(QColor(0x11, 0x22, 0x33, 0xff));
        list.append(image);
    }
    return list;
}

} // namespace

// Hears the item's change signals as a tray host does.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    QStringList labels;
    int toolTips = 0;
    int icons = 0;
public slots:
    void onLabel(const QString& label, const QString&) { labels.append(label); }
    void onToolTip() { ++toolTips; }
    void onIcon() { ++icons; }
};

class TestTrayItem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void publishes();
    void frontAndClicks();
    void fallbackDrawsTheBadge();
    void registersAgainWithNewWatcher();
};

void TestTrayItem::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("needs the session bus of scripts/test.sh");
}

void TestTrayItem::publishes()
{
    TrayWatcherStandin watcher;
    QVERIFY(watcher.start());
    const auto item = createTrayItem("live.tovali", icons(), QString());
    QTRY_COMPARE(watcher.registered.size(), 1);
    const QString service = watcher.registered.first();
    QCOMPARE(service,
             QString("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid()));

    QCOMPARE(itemProperty(service, "Category").toString(), "ApplicationStatus");
    QCOMPARE(itemProperty(service, "Title").toString(), "Tovali accounts");
    QCOMPARE(itemProperty(service, "Status").toString(), "Active");
    QCOMPARE(itemProperty(service, "IconName").toString(), "live.tovali");
    QCOMPARE(itemProperty(service, "XAyatanaLabel").toString(), "");
    QCOMPARE(itemProperty(service, "ItemIsMenu").toBool(), false);

    DBusImageList pixmaps;
    itemProperty(service, "IconPixmap").value<QDBusArgument>() >> pixmaps;
    QCOMPARE(pixmaps.size(), 2);
    QCOMPARE(pixmaps[1].width, 32);
    QCOMPARE(pixmaps[1].data.size(), 32 * 32 * 4);
    // ARGB, most significant byte first.
    QCOMPARE(pixmaps[0].data.left(4), QByteArray("\xff\x11\x22\x33", 4));

    DBusToolTip tip;
    itemProperty(service, "ToolTip").value<QDBusArgument>() >> tip;
    QCOMPARE(tip.title, "Tovali · Ctrl+Alt+Space to switch");
}

void TestTrayItem::frontAndClicks()
{
    TrayWatcherStandin watcher;
    QVERIFY(watcher.start());
    const auto item = createTrayItem("live.tovali", icons(), QString());
    QTRY_COMPARE(watcher.registered.size(), 1);
    const QString service = watcher.registered.first();
    ChangeListener listener;
    const auto hear = [&](const char* signal, const char* slot) {
        return watcher.bus.connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                   signal, &listener, slot);
    };
    QVERIFY(hear("XAyatanaNewLabel", SLOT(onLabel(QString, QString))));
    QVERIFY(hear("NewToolTip", SLOT(onToolTip())));
    QVERIFY(hear("NewIcon", SLOT(onIcon())));

    QImage badge(16, 16, QImage::Format_ARGB32);
    badge.fill(Qt::transparent);
    badge.setPixel(12, 12, 0xff445566);
    const TrayFront work{"Work", "Work is in front", {badge}};
    // Each part that changes is announced once; the same front again announces nothing.
    item->setFront(work);
    item->setFront(work);
    item->setFront({"Work", "Work is in front", {}});
    item->setFront({});
    item->setFront(work);
    // The icon is announced last, so once the third has arrived every other signal has too.
    QTRY_COMPARE(listener.icons, 3);
    QCOMPARE(listener.labels, (QStringList{"Work", "", "Work"}));
    QCOMPARE(listener.toolTips, 3);
    QCOMPARE(itemProperty(service, "XAyatanaLabel").toString(), "Work");
    DBusToolTip tip;
    itemProperty(service, "ToolTip").value<QDBusArgument>() >> tip;
    QCOMPARE(tip.title, "Tovali · Ctrl+Alt+Space to switch");
    QCOMPARE(tip.description, "Work is in front");
    // The front account's icon stands in for the named one.
    QCOMPARE(itemProperty(service, "IconName").toString(), "");
    DBusImageList icon;
    itemProperty(service, "IconPixmap").value<QDBusArgument>() >> icon;
    QCOMPARE(icon.size(), 1);
    QCOMPARE(icon[0].width, 16);
    QCOMPARE(icon[0].data.mid((12 * 16 + 12) * 4, 4), QByteArray("\xff\x44\x55\x66", 4));
    // Nobody in front: Tovali's own icon by name again, announced once more.
    item->setFront({});
    QTRY_COMPARE(listener.icons, 4);
    QCOMPARE(itemProperty(service, "IconName").toString(), "live.tovali");
    itemProperty(service, "IconPixmap").value<QDBusArgument>() >> icon;
    QCOMPARE(icon.size(), 2);
    QCOMPARE(icon[0].data.left(4), QByteArray("\xff\x11\x22\x33", 4));

    QSignalSpy clicked(item.get(), &TrayItem::activated);
    QDBusMessage activate = QDBusMessage::createMethodCall(
        service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    activate << 640 << 12;
    // Sent without waiting: the item answers from this thread's event loop.
    watcher.bus.asyncCall(activate);
    QTRY_COMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().value<std::optional<QPoint>>(), QPoint(640, 12));
}

void TestTrayItem::registersAgainWithNewWatcher()
{
    // The tray starts after Tovali, then restarts: the item is registered each time.
    const auto item = createTrayItem("live.tovali", icons(), QString());
    {
        TrayWatcherStandin first("first-watcher");
        QVERIFY(first.start());
        QTRY_COMPARE(first.registered.size(), 1);
    }
    TrayWatcherStandin second("second-watcher");
    QVERIFY(second.start());
    QTRY_COMPARE(second.registered.size(), 1);
}

void TestTrayItem::fallbackDrawsTheBadge()
{
    // No watcher on the bus: the XEmbed icon stands in, showing the front account's icon.
    const auto item = createTrayItem("live.tovali", icons(), QString());
    auto* fallback = item->findChild<QSystemTrayIcon*>();
    QVERIFY(fallback);
    QCOMPARE(fallback->toolTip(), "Tovali · Ctrl+Alt+Space to switch");
    QImage badge(32, 32, QImage::Format_ARGB32);
    badge.fill(0xffffffff);
    item->setFront({"Work", "Work is in front", {badge}});
    QCOMPARE(fallback->toolTip(), "Tovali · Ctrl+Alt+Space to switch\nWork is in front");
    const QImage drawn = fallback->icon().pixmap(32).toImage();
    QCOMPARE(drawn.pixel(28, 28), 0xffffffffu);
    QCOMPARE(drawn.pixel(4, 4), 0xffffffffu);
    item->setFront({});
    QCOMPARE(fallback->icon().pixmap(32).toImage().pixel(28, 28), 0xff112233u);
    QCOMPARE(fallback->toolTip(), "Tovali · Ctrl+Alt+Space to switch");
}

QTEST_MAIN(TestTrayItem)
#include "tst_trayitem.moc"
