// The desktop notifications against a stand-in notification service on the test's session bus.
#include "platform/Notifications.h"
#include "platform/linux/LinuxPlatform.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QtTest>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// The notification server's side of the interface, recording what it was asked to show.
class StandInServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        uint id;
    };
    QList<Shown> shown;

    void click(uint id)
    {
        emitSignal(QStringLiteral("ActionInvoked"), {id, QStringLiteral("default")});
        emitSignal(QStringLiteral("NotificationClosed"), {id, 2u});
    }
    void close(uint id) { emitSignal(QStringLiteral("NotificationClosed"), {id, 2u}); }

public slots:
    uint Notify(const QString& app, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int)
    {
        const uint id = 100 + uint(shown.size());
        shown.append({app, icon, summary, body, actions, hints, id});
        return id;
    }

private:
    void emitSignal(const QString& name, const QVariantList& args)
    {
        QDBusMessage m = QDBusMessage::createSignal(kPath, kService, name);
        m.setArguments(args);
        bus().send(m);
    }

public:
    // A connection of its own, as a separate server process would have.
    static QDBusConnection bus()
    {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("stand-in notification server"));
    }
};

} // namespace

class TestNotifications : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }
    void clickRunsTheAction();
    void withoutAServerFailureIsReported();
};

void TestNotifications::clickRunsTheAction()
{
    StandInServer server;
    QDBusConnection bus = StandInServer::bus();
    QVERIFY(bus.registerObject(kPath, &server, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService(kService));
    auto notifications = tovali::createNotifications();

    int clicked = 0, failed = 0, otherClicked = 0;
    notifications->post(
        QStringLiteral("Tovali 1.2 is available"), QString(), [&] { ++clicked; },
        [&] { ++failed; });
    notifications->post(
        QStringLiteral("Second"), QStringLiteral("body"), [&] { ++otherClicked; },
        [&] { ++failed; });
    QTRY_COMPARE(server.shown.size(), 2);
    const auto& first = server.shown[0];
    QCOMPARE(first.summary, QStringLiteral("Tovali 1.2 is available"));
    QCOMPARE(first.app, QStringLiteral("Tovali"));
    QCOMPARE(first.actions, (QStringList{"default", "Open"}));
    QCOMPARE(first.hints.value(QStringLiteral("desktop-entry")).toString(),
             QStringLiteral("live.tovali"));

    // Closing the second one without a click runs nothing; clicking the first runs its action
    // once, though the server also reports it closed.
    server.close(server.shown[1].id);
    server.click(first.id);
    QTRY_COMPARE(clicked, 1);
    server.click(first.id); // a repeated signal is ignored
    server.click(server.shown[1].id);
    // The next click that arrives is the marker that the earlier signals were all handled.
    notifications->post(
        QStringLiteral("Third"), QString(), [&] { ++clicked; }, [&] { ++failed; });
    QTRY_COMPARE(server.shown.size(), 3);
    server.click(server.shown[2].id);
    QTRY_COMPARE(clicked, 2);
    QCOMPARE(otherClicked, 0);
    QCOMPARE(failed, 0);

    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

void TestNotifications::withoutAServerFailureIsReported()
{
    auto notifications = tovali::createNotifications();
    int clicked = 0, failed = 0;
    notifications->post(
        QStringLiteral("Tovali 1.2 is available"), QString(), [&] { ++clicked; },
        [&] { ++failed; });
    QTRY_COMPARE(failed, 1);
    QCOMPARE(clicked, 0);
}

QTEST_GUILESS_MAIN(TestNotifications)
#include "tst_notifications.moc"
