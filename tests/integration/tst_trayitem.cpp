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

// Hears the label signal as a tray host does.
class LabelListener : public QObject {
    Q_OBJECT
public:
    QStringList labels;
public slots:
    void onLabel(const QString& label, const QString&) { labels.append(label); }
};

class TestTrayItem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void publishes();
    void labelAndClicks();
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
    QCOMPARE(itemProperty(service, "Title").toString(), "Tovali");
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

void TestTrayItem::labelAndClicks()
{
    TrayWatcherStandin watcher;
    QVERIFY(watcher.start());
    const auto item = createTrayItem("live.tovali", icons(), QString());
    QTRY_COMPARE(watcher.registered.size(), 1);
    const QString service = watcher.registered.first();

    // The label change reaches the tray once, with the new text.
    LabelListener listener;
    QVERIFY(watcher.bus.connect(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                                "XAyatanaNewLabel", &listener, SLOT(onLabel(QString, QString))));
    item->setLabel("Work");
    item->setLabel("Work");
    item->setLabel("");
    QTRY_COMPARE(listener.labels, (QStringList{"Work", ""}));
    item->setLabel("Work");
    QTRY_COMPARE(listener.labels.size(), 3);
    QCOMPARE(itemProperty(service, "XAyatanaLabel").toString(), "Work");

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

QTEST_MAIN(TestTrayItem)
#include "tst_trayitem.moc"
