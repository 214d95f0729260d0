// The desktop's colour-scheme preference, read and followed through a portal stand-in that owns
// org.freedesktop.portal.Desktop on the private session bus.
#include "platform/Appearance.h"
#include "platform/linux/LinuxPlatform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

using namespace tovali;

namespace {

class FakeSettingsPortal : public QDBusVirtualObject {
public:
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-settings");
    uint scheme = 1;
    bool hasReadOne = true;

    bool start()
    {
        return bus.registerVirtualObject("/org/freedesktop/portal/desktop", this) &&
               bus.registerService("org.freedesktop.portal.Desktop");
    }
    ~FakeSettingsPortal() override
    {
        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterObject("/org/freedesktop/portal/desktop");
        QDBusConnection::disconnectFromBus("fake-settings");
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override
    {
        QDBusConnection c = connection;
        if (m.interface() != "org.freedesktop.portal.Settings")
            return false;
        if (m.member() == "ReadOne" && hasReadOne) {
            c.send(m.createReply(QVariant::fromValue(QDBusVariant(scheme))));
            return true;
        }
        if (m.member() == "Read") {
            // The older method wraps the value twice.
            c.send(m.createReply(
                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))))));
            return true;
        }
        c.send(m.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "no such method"));
        return true;
    }
    void change(uint value)
    {
        QDBusMessage s = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
        s << QString("org.freedesktop.appearance") << QString("color-scheme")
          << QVariant::fromValue(QDBusVariant(value));
        bus.send(s);
    }
};

} // namespace

class TestAppearance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void followsThePortal_data();
    void followsThePortal();
};

void TestAppearance::initTestCase()
{
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs the session bus of scripts/test.sh");
}

void TestAppearance::followsThePortal_data()
{
    QTest::addColumn<bool>("readOne");
    // clang-format off
    QTest::newRow("ReadOne") << true;
    QTest::newRow("older portal: Read") << false;
    // clang-format on
}

void TestAppearance::followsThePortal()
{
    QFETCH(bool, readOne);
    FakeSettingsPortal portal;
    portal.hasReadOne = readOne;
    portal.scheme = 1;
    QVERIFY(portal.start());
    std::unique_ptr<Appearance> appearance = createAppearance();
    QTRY_VERIFY(appearance->isDark());
    QSignalSpy changed(appearance.get(), &Appearance::changed);
    portal.change(2);
    QTRY_VERIFY(!appearance->isDark());
    portal.change(1);
    QTRY_VERIFY(appearance->isDark());
    QCOMPARE(changed.size(), 2);
    // An override wins until it is lifted.
    appearance->setOverride(false);
    QVERIFY(!appearance->isDark());
    appearance->setOverride(std::nullopt);
    QVERIFY(appearance->isDark());
}

QTEST_GUILESS_MAIN(TestAppearance)
#include "tst_appearance.moc"
