// Global hot keys through the desktop portal's GlobalShortcuts interface, against a portal
// stand-in that owns org.freedesktop.portal.Desktop on a real (private) session bus.
#include "platform/HotKeyBackend.h"
#include "platform/SystemLog.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/HotKeys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QtTest>

using namespace tovali;

namespace {

// Plays the portal's side of the conversation: handleMessage receives the method calls, the public
// fields set beforehand choose the answers, and the other fields record what was asked. It runs in
// the test's own thread, so its calls are served only while the test runs the event loop, as the
// QTRY macros do. A bind passes through held on its way to bound, and only a response of 0 gets it
// there.
class FakePortal : public QDBusVirtualObject {
public:
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-portal");
    QMap<QString, QString> bound;        // shortcut id -> preferred trigger
    QMap<QString, QString> descriptions; // shortcut id -> description, as last asked
    QString session;
    uint bindResponse = 0;    // the answer to BindShortcuts: 0 bound, 1 cancelled, 2 refused
    uint sessionResponse = 0; // the same for CreateSession
    QString sessionError;     // when set, CreateSession fails outright with this error
    bool holdBinds = false;   // answer BindShortcuts only when told, as when the user is asked
    QStringList events;       // "bind <ids>" and "answer <response>", in order
    // Oldest first. Binds answered at once pass through here too, so both modes share answer().
    QList<QPair<QString, QMap<QString, QString>>> held; // request path, what it asks

    bool start()
    {
        // The object goes up before the name is claimed: a client watching for the name may call
        // the moment it appears, and must find something at the path.
        return bus.registerVirtualObject("/org/freedesktop/portal/desktop", this) &&
               bus.registerService("org.freedesktop.portal.Desktop");
    }
    ~FakePortal() override
    {
        // The name goes first, so that clients see the portal leave before its object does.
        // Dropping the connection matters for the next test: connectToBus hands back an existing
        // connection when the name is already in use.
        bus.unregisterService("org.freedesktop.portal.Desktop");
        bus.unregisterObject("/org/freedesktop/portal/desktop");
        QDBusConnection::disconnectFromBus("fake-portal");
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override
    {
        QDBusConnection c = connection;
        // Every property read is answered with 1, whichever property was named.
        if (m.interface() == "org.freedesktop.DBus.Properties" && m.member() == "Get") {
            c.send(m.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
            return true;
        }
        if (m.interface() != "org.freedesktop.portal.GlobalShortcuts")
            return false;
        // For a received message, service() is the caller's unique name. ":1.42" becomes "1_42",
        // so with token "t" the request path ends in "/request/1_42/t". The client can work out
        // that path itself and listen on it before it calls.
        QString sender = m.service().mid(1);
        sender.replace('.', '_');
        // The portal answers in two steps: the method reply carries only the request's path, and
        // the outcome follows as a Response signal from that path.
        const auto respond = [&](const QString& token, uint code, const QVariantMap& results) {
            const QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + token;
            c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            QDBusMessage response =
                QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            response << code << results;
            c.send(response);
        };
        if (m.member() == "CreateSession") {
            events.append("create");
            // The error reply ends the exchange: no request path, no Response signal. The "create"
            // event is already noted, so a failed attempt still counts in events.
            if (!sessionError.isEmpty()) {
                c.send(m.createErrorReply("org.freedesktop.portal.Error.Failed", sessionError));
                return true;
            }
            const QVariantMap options = qdbus_cast<QVariantMap>(m.arguments().at(0));
            // Remembered even when the response refuses it; only the results sent back leave the
            // handle out.
            session = "/org/freedesktop/portal/desktop/session/" + sender + "/" +
                      options.value("session_handle_token").toString();
            respond(options.value("handle_token").toString(), sessionResponse,
                    sessionResponse == 0 ? QVariantMap{{"session_handle", session}}
                                         : QVariantMap{});
            return true;
        }
        if (m.member() == "BindShortcuts") {
            QMap<QString, QString> asked;
            // The arguments are session, shortcuts, parent window and options, hence the indexes 1
            // and 3. The shortcuts are an array of structures, each an id with a map of
            // properties, and have to be read in exactly that nesting.
            const QDBusArgument list = m.arguments().at(1).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString id;
                QVariantMap props;
                list.beginStructure();
                list >> id >> props;
                list.endStructure();
                asked.insert(id, props.value("preferred_trigger").toString());
                // Kept as soon as it is asked for, whereas the trigger reaches bound only when the
                // request is granted.
                descriptions.insert(id, props.value("description").toString());
            }
            list.endArray();
            // The map sorts its ids as strings, so 100 and 3 are noted as "bind 100,3" whatever
            // order they were sent in.
            events.append("bind " + asked.keys().join(','));
            const QVariantMap options = qdbus_cast<QVariantMap>(m.arguments().at(3));
            const QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                                 options.value("handle_token").toString();
            // The call itself is replied to even when the answer is held back, so the client is
            // left waiting for the Response signal and not for the reply.
            c.send(m.createReply(QVariant::fromValue(QDBusObjectPath(path))));
            held.append({path, asked});
            if (!holdBinds)
                answer(bindResponse);
            return true;
        }
        return false;
    }

    // Answers the oldest BindShortcuts request still waiting.
    void answer(uint response)
    {
        // There must be a request waiting: takeFirst() may not be called on an empty list.
        const auto [path, asked] = held.takeFirst();
        // The granted set replaces the old one and is not merged into it, so a shortcut missing
        // from the latest granted request disappears from bound.
        if (response == 0)
            bound = asked;
        // Noted before the signal leaves, so anything the client sends in reaction comes later in
        // events.
        events.append("answer " + QString::number(response));
        QDBusMessage signal =
            QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
        signal << response << QVariantMap();
        bus.send(signal);
    }

    void activate(const QString& id, const QString& onSession = {})
    {
        QDBusMessage s =
            QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                       "org.freedesktop.portal.GlobalShortcuts", "Activated");
        // An empty onSession stands for the session made last. The explicit qulonglong gives the
        // timestamp the 64-bit unsigned type the signal's signature has.
        s << QVariant::fromValue(QDBusObjectPath(onSession.isEmpty() ? session : onSession)) << id
          << qulonglong(0) << QVariantMap();
        bus.send(s);
    }
};

} // namespace

class TestPortalHotKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void bindsAndRuns();
    void portalAppearingLater();
    void refused_data();
    void refused();
    void pendingWhileTheUserIsAsked();
    void noSession_data();
    void noSession();
};

void TestPortalHotKeys::initTestCase()
{
    // A skip in initTestCase skips the whole class, not just this function.
    if (!QDBusConnection::sessionBus().isConnected())
        QSKIP("needs the session bus of scripts/test.sh");
}

void TestPortalHotKeys::bindsAndRuns()
{
    FakePortal portal;
    QVERIFY(portal.start());
    HotKeys keys(createPortalHotKeyBackend());
    int space = 0, three = 0;
    keys.registerHotKey(100, HotKeys::kSwitcherKeys, "Open the switcher", [&] { ++space; });
    keys.registerHotKey(3, HotKeys::placeKeys(3), "Open the third", [&] { ++three; });
    QTRY_COMPARE(portal.bound,
                 (QMap<QString, QString>{{"100", "CTRL+ALT+space"}, {"3", "CTRL+ALT+3"}}));
    // The desktop shows the user what each one does, in the words given with it.
    QCOMPARE(portal.descriptions,
             (QMap<QString, QString>{{"100", "Open the switcher"}, {"3", "Open the third"}}));
    portal.activate("100");
    QTRY_COMPARE(space, 1);
    portal.activate("3");
    QTRY_COMPARE(three, 1);
    // Another session's activation, or an unknown shortcut, is not ours.
    portal.activate("100", "/org/freedesktop/portal/desktop/session/other/x");
    portal.activate("55");
    portal.activate("3"); // a marker: the bus delivers one sender's signals in order
    QTRY_COMPARE(three, 2);
    // Meaningful only after the marker has arrived; checked earlier, it would pass simply because
    // the foreign activation had not been delivered yet.
    QCOMPARE(space, 1);
    // Replacing a binding binds the new trigger.
    keys.registerHotKey(3, QKeyCombination(Qt::ShiftModifier | Qt::MetaModifier, Qt::Key_F4),
                        "Open the fourth", [&] { three += 10; });
    QTRY_COMPARE(portal.bound.value("3"), "SHIFT+LOGO+F4");
    QCOMPARE(portal.descriptions.value("3"), "Open the fourth");
    portal.activate("3");
    // From 2, the new action alone gives 12. The old one alone would give 3, and both together 13.
    QTRY_COMPARE(three, 12);
}

void TestPortalHotKeys::portalAppearingLater()
{
    // Capturing starts before the backend exists, so a line logged while it is being created is
    // caught as well.
    SystemLog::Capture capture;
    HotKeys keys(createPortalHotKeyBackend());
    int runs = 0;
    keys.registerHotKey(100, HotKeys::kSwitcherKeys, "switcher", [&] { ++runs; });
    QTRY_COMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().contains("tovali --show switcher"));

    FakePortal portal;
    QVERIFY(portal.start());
    // Nothing is registered again here: the combination asked for while no portal was there is
    // bound once one appears.
    QTRY_COMPARE(portal.bound.value("100"), "CTRL+ALT+space");
    portal.activate("100");
    QTRY_COMPARE(runs, 1);
}

void TestPortalHotKeys::refused_data()
{
    QTest::addColumn<uint>("response");
    QTest::newRow("the user cancelled") << uint(1);
    QTest::newRow("refused otherwise") << uint(2);
}

void TestPortalHotKeys::refused()
{
    QFETCH(uint, response);
    FakePortal portal;
    portal.bindResponse = response;
    QVERIFY(portal.start());
    SystemLog::Capture capture;
    HotKeys keys(createPortalHotKeyBackend());
    int runs = 0;
    keys.registerHotKey(100, HotKeys::kSwitcherKeys, "switcher", [&] { ++runs; });
    // No event loop has run since the registration, so the answer cannot have been handled yet.
    QVERIFY(keys.isRegistered(100)); // pending until the portal answers
    QTRY_VERIFY(!keys.isRegistered(100));
    QCOMPARE(capture.lines(),
             QStringList{
                 "Tovali: the desktop refused the global hot key Ctrl+Alt+Space; it does nothing"});
    // A single bind: by the time the refusal is known, the request has not been repeated.
    QCOMPARE(portal.events,
             (QStringList{"create", "bind 100", "answer " + QString::number(response)}));
}

void TestPortalHotKeys::pendingWhileTheUserIsAsked()
{
    FakePortal portal;
    portal.holdBinds = true;
    QVERIFY(portal.start());
    SystemLog::Capture capture;
    HotKeys keys(createPortalHotKeyBackend());
    int space = 0, three = 0;
    keys.registerHotKey(100, HotKeys::kSwitcherKeys, "switcher", [&] { ++space; });
    // The first request has to be on its way before the next registration, or both combinations
    // could go out in one bind.
    QTRY_COMPARE(portal.events, (QStringList{"create", "bind 100"}));
    // While the portal waits on the user, a further combination waits too, then goes in a
    // request of its own once the first is answered.
    keys.registerHotKey(3, HotKeys::placeKeys(3), "place", [&] { ++three; });
    QVERIFY(keys.isRegistered(3));
    portal.answer(0);
    // The second request names 100 again beside 3, as a request carries the whole set. It is held
    // too, since holdBinds is still on.
    QTRY_COMPARE(portal.events, (QStringList{"create", "bind 100", "answer 0", "bind 100,3"}));
    // Refused: only what that request added is dropped.
    portal.answer(1);
    QTRY_VERIFY(!keys.isRegistered(3));
    QVERIFY(keys.isRegistered(100));
    QCOMPARE(capture.lines().size(), 1);
    QVERIFY(capture.lines().first().contains("Ctrl+Alt+3"));
    // 100 was named in the refused request as well, yet its earlier grant still works.
    portal.activate("100");
    QTRY_COMPARE(space, 1);
    QCOMPARE(three, 0);
}

void TestPortalHotKeys::noSession_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<uint>("response");
    QTest::addColumn<QString>("reason");
    // clang-format off
    QTest::newRow("the call fails") << "no shortcuts for you" << uint(0) << "no shortcuts for you";
    // With an empty error the call succeeds and the refusal comes as the code in the Response
    // signal. In the row above it is the other way round: the error returns first, and its 0 is
    // never sent.
    QTest::newRow("the user cancelled") << QString() << uint(1) << "the user cancelled it";
    QTest::newRow("refused otherwise") << QString() << uint(2) << "the portal answered 2";
    // clang-format on
}

// A portal that makes no session binds nothing: the reason is logged once and every combination
// is reported refused, those asked for before the answer and any asked for after it.
void TestPortalHotKeys::noSession()
{
    QFETCH(QString, error);
    QFETCH(uint, response);
    QFETCH(QString, reason);
    FakePortal portal;
    portal.sessionError = error;
    portal.sessionResponse = response;
    QVERIFY(portal.start());
    SystemLog::Capture capture;
    HotKeys keys(createPortalHotKeyBackend());
    keys.registerHotKey(100, HotKeys::kSwitcherKeys, "switcher", [] {});
    keys.registerHotKey(3, HotKeys::placeKeys(3), "place", [] {});
    QTRY_VERIFY(!keys.isRegistered(100) && !keys.isRegistered(3));
    // Asked for after the failure is known, so this takes the path where no answer is left to wait
    // for.
    keys.registerHotKey(5, HotKeys::placeKeys(5), "place", [] {});
    QTRY_VERIFY(!keys.isRegistered(5));
    // The order is part of the check: 3 comes before 100 although it was registered second, and 5
    // is last because it was asked for later.
    QCOMPARE(capture.lines(),
             (QStringList{
                 "Tovali: the desktop portal made no session for global hot keys (" + reason + ")",
                 "Tovali: the desktop refused the global hot key Ctrl+Alt+3; it does nothing",
                 "Tovali: the desktop refused the global hot key Ctrl+Alt+Space; it does nothing",
                 "Tovali: the desktop refused the global hot key Ctrl+Alt+5; it does nothing"}));
    // Registering 5 led to no second CreateSession, and no bind was ever sent.
    QCOMPARE(portal.events, QStringList{"create"});
}

// D-Bus needs only an event loop, so a core application will do and no display is required.
QTEST_GUILESS_MAIN(TestPortalHotKeys)
#include "tst_portalhotkeys.moc"
