// The hot-key registry on real X11 grabs, driven by real key presses (xdotool through XTEST).
#include "platform/HotKeyBackend.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/HotKeys.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QtTest>

#include <xcb/xcb.h>

using namespace tovali;

namespace {

constexpr quint32 kKeyA = 38;
constexpr quint32 kKeyB = 56;

void press(const QString& keys)
{
    QCOMPARE(QProcess::execute("xdotool", {"key", "--clearmodifiers", keys}), 0);
}

// The server's modifier state holds NumLock's mask (Mod2 on the default keymap) while it is on.
bool numLockOn()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    const bool on = r && (r->mask & XCB_MOD_MASK_2);
    std::free(r);
    xcb_disconnect(c);
    return on;
}

} // namespace

class TestHotKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void pressRunsAction();
    void numLockOn();
    void replaceReleasesFirst();
    void refusedWhenHeldElsewhere();
    void heldKeyActsOnce();

private:
    bool pressMarker();

    std::unique_ptr<HotKeys> m_keys;
    int m_markers = 0;
};

// Presses a combination kept for this and waits until it has run: the server hands key events
// to us in the order they were pressed, so every press before it has been dealt with by then.
bool TestHotKeys::pressMarker()
{
    const int seen = m_markers;
    if (QProcess::execute("xdotool", {"key", "--clearmodifiers", "ctrl+alt+9"}) != 0)
        return false;
    return QTest::qWaitFor([&] { return m_markers > seen; });
}

void TestHotKeys::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the X server of scripts/test.sh");
    m_keys = std::make_unique<HotKeys>(createX11HotKeyBackend());
    m_keys->registerHotKey(99, HotKeys::digitKeys[8], HotKeys::kControlAlt,
                           [this] { ++m_markers; });
    QVERIFY(m_keys->isRegistered(99));
}

void TestHotKeys::pressRunsAction()
{
    int runs = 0;
    m_keys->registerHotKey(100, HotKeys::kSpace, HotKeys::kControlAlt, [&] { ++runs; });
    QVERIFY(m_keys->isRegistered(100));
    press("ctrl+alt+space");
    QTRY_COMPARE(runs, 1);
    press("ctrl+space"); // without Alt it is not ours
    press("space");
    QVERIFY(pressMarker());
    QCOMPARE(runs, 1);
}

void TestHotKeys::numLockOn()
{
    int runs = 0;
    m_keys->registerHotKey(1, HotKeys::digitKeys[0], HotKeys::kControlAlt, [&] { ++runs; });
    if (!::numLockOn())
        press("Num_Lock");
    QVERIFY(::numLockOn());
    press("ctrl+alt+1");
    QTRY_COMPARE(runs, 1);
    press("Num_Lock");
    QVERIFY(!::numLockOn());
    press("ctrl+alt+1");
    QTRY_COMPARE(runs, 2);
}

void TestHotKeys::replaceReleasesFirst()
{
    int first = 0, second = 0;
    m_keys->registerHotKey(7, kKeyA, HotKeys::kControlAlt, [&] { ++first; });
    m_keys->registerHotKey(7, HotKeys::digitKeys[6], HotKeys::kControlAlt, [&] { ++second; });
    press("ctrl+alt+a");
    press("ctrl+alt+7");
    QTRY_COMPARE(second, 1); // pressed after the old combination, so that one was dealt with
    QCOMPARE(first, 0);
}

void TestHotKeys::refusedWhenHeldElsewhere()
{
    // Another X client holds Ctrl+Alt+B.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    QVERIFY(!xcb_connection_has_error(other));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
    xcb_generic_error_t* error =
        xcb_request_check(other, xcb_grab_key_checked(other, 1, root, HotKeys::kControlAlt, kKeyB,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    QVERIFY(!error);

    int runs = 0;
    m_keys->registerHotKey(8, kKeyB, HotKeys::kControlAlt, [&] { ++runs; });
    QVERIFY(!m_keys->isRegistered(8));
    press("ctrl+alt+b");
    QVERIFY(pressMarker());
    QCOMPARE(runs, 0);

    // Once it lets go, the combination can be had; none of the failed attempt's grabs linger.
    xcb_disconnect(other);
    m_keys->registerHotKey(8, kKeyB, HotKeys::kControlAlt, [&] { ++runs; });
    QVERIFY(m_keys->isRegistered(8));
    press("ctrl+alt+b");
    QTRY_COMPARE(runs, 1);
}

namespace {
QAtomicInt g_repeats;
QtMessageHandler g_previous = nullptr;
void countRepeats(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (QByteArray(context.category) == "tovali.hotkeys" && message.contains("auto-repeat"))
        ++g_repeats;
    g_previous(type, context, message);
}
} // namespace

void TestHotKeys::heldKeyActsOnce()
{
    // The backend notes each repeat it sets aside; the count tells that the key was held long
    // enough for the server to repeat it.
    QLoggingCategory::setFilterRules("tovali.hotkeys.debug=true");
    g_previous = qInstallMessageHandler(countRepeats);
    int runs = 0;
    quint32 time = 0;
    m_keys->registerHotKey(100, HotKeys::kSpace, HotKeys::kControlAlt, [&] {
        ++runs;
        time = m_keys->pressTime();
    });
    QCOMPARE(QProcess::execute("xdotool", {"keydown", "ctrl+alt+space"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(g_repeats >= 5, 10000);
    QCOMPARE(QProcess::execute("xdotool", {"keyup", "ctrl+alt+space"}), 0);
    QCOMPARE(runs, 1);
    QVERIFY(time != 0); // the press's own time, for what the action starts
    QCOMPARE(m_keys->pressTime(), quint32(0));
    // Released and pressed again: a new press acts again, once.
    press("ctrl+alt+space");
    QTRY_COMPARE(runs, 2);
    qInstallMessageHandler(g_previous);
    QLoggingCategory::setFilterRules(QString());
}

QTEST_GUILESS_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"
