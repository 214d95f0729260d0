// The hot-key registry on real X11 grabs, driven by real key presses (xdotool, or XTEST itself
// where a test names the physical key).
#include "platform/HotKeyBackend.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/HotKeys.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace tovali;

namespace {

constexpr QKeyCombination kCtrlAlt(Qt::Key key)
{
    return QKeyCombination(Qt::ControlModifier | Qt::AltModifier, key);
}

// X key codes of the physical keys (the server's evdev numbering), for presses by place.
constexpr xcb_keycode_t kCodeB = 56;
constexpr xcb_keycode_t kCodeControl = 37;
constexpr xcb_keycode_t kCodeAlt = 64;
constexpr xcb_keycode_t kCodeNine = 18;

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

// Ctrl+Alt with the physical key, whatever the layout makes of it; back when the server has
// taken all of it.
void pressCode(xcb_keycode_t code)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    for (const auto& [type, key] : {std::pair{XCB_KEY_PRESS, kCodeControl},
                                    {XCB_KEY_PRESS, kCodeAlt},
                                    {XCB_KEY_PRESS, code},
                                    {XCB_KEY_RELEASE, code},
                                    {XCB_KEY_RELEASE, kCodeAlt},
                                    {XCB_KEY_RELEASE, kCodeControl}})
        xcb_test_fake_input(c, type, key, XCB_CURRENT_TIME, root, 0, 0, 0);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

// A keyboard layout for one test, the plain US one again afterwards whatever happens.
struct Layout {
    explicit Layout(const QString& name) { QProcess::execute("setxkbmap", {"-layout", name}); }
    ~Layout() { QProcess::execute("setxkbmap", {"-layout", "us"}); }
};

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
    void keysFollowTheLayout_data();
    void keysFollowTheLayout();

private:
    bool pressMarker();
    bool pressMarkerByPlace();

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

// The marker by its physical key, which stays the one that types 9 on every layout tested.
bool TestHotKeys::pressMarkerByPlace()
{
    const int seen = m_markers;
    pressCode(kCodeNine);
    return QTest::qWaitFor([&] { return m_markers > seen; });
}

void TestHotKeys::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the X server of scripts/test.sh");
    m_keys = std::make_unique<HotKeys>(createX11HotKeyBackend());
    m_keys->registerHotKey(99, kCtrlAlt(Qt::Key_9), "marker", [this] { ++m_markers; });
    QVERIFY(m_keys->isRegistered(99));
}

void TestHotKeys::pressRunsAction()
{
    int runs = 0;
    m_keys->registerHotKey(100, HotKeys::kSwitcherKeys, "switcher", [&] { ++runs; });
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
    m_keys->registerHotKey(1, HotKeys::placeKeys(1), "one", [&] { ++runs; });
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
    m_keys->registerHotKey(7, kCtrlAlt(Qt::Key_A), "first", [&] { ++first; });
    m_keys->registerHotKey(7, HotKeys::placeKeys(7), "second", [&] { ++second; });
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
    xcb_generic_error_t* error = xcb_request_check(
        other, xcb_grab_key_checked(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, kCodeB,
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    QVERIFY(!error);

    int runs = 0;
    m_keys->registerHotKey(8, kCtrlAlt(Qt::Key_B), "b", [&] { ++runs; });
    QVERIFY(!m_keys->isRegistered(8));
    press("ctrl+alt+b");
    QVERIFY(pressMarker());
    QCOMPARE(runs, 0);

    // Once it lets go, the combination can be had; none of the failed attempt's grabs linger.
    xcb_disconnect(other);
    m_keys->registerHotKey(8, kCtrlAlt(Qt::Key_B), "b", [&] { ++runs; });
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
    m_keys->registerHotKey(100, HotKeys::kSwitcherKeys, "switcher", [&] {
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

void TestHotKeys::keysFollowTheLayout_data()
{
    // Keys no other test here holds, so no two grabs share a combination.
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("code");  // the physical key that must act
    QTest::addColumn<int>("other"); // one that must not (0: none)
    // clang-format off
    QTest::newRow("US: a digit") << "us" << int(Qt::Key_2) << 11 << 0;
    QTest::newRow("French: the digit row's key, which types a quote unshifted") << "fr" << int(Qt::Key_3) << 12 << 0;
    QTest::newRow("French: the digit row's fifth key") << "fr" << int(Qt::Key_5) << 14 << 0;
    QTest::newRow("French: A moved to where Q was") << "fr" << int(Qt::Key_A) << 24 << 38;
    QTest::newRow("German: Z and Y swapped") << "de" << int(Qt::Key_Z) << 29 << 52;
    // clang-format on
}

// Registered on the US layout, then the layout changes: the grab goes where the key now is, and
// the digits stay on the digit row.
void TestHotKeys::keysFollowTheLayout()
{
    QFETCH(QString, layout);
    QFETCH(int, key);
    QFETCH(int, code);
    QFETCH(int, other);
    int runs = 0;
    m_keys->registerHotKey(5, kCtrlAlt(Qt::Key(key)), "five", [&] { ++runs; });
    QVERIFY(m_keys->isRegistered(5));
    Layout changed(layout);
    // Handled after the new keyboard mapping, so the keys are grabbed again by then.
    QVERIFY(pressMarkerByPlace());
    if (other) {
        pressCode(xcb_keycode_t(other));
        QVERIFY(pressMarkerByPlace());
        QCOMPARE(runs, 0);
    }
    pressCode(xcb_keycode_t(code));
    QTRY_COMPARE(runs, 1);
    QVERIFY(pressMarkerByPlace());
    QCOMPARE(runs, 1);
}

QTEST_GUILESS_MAIN(TestHotKeys)
#include "tst_hotkeys.moc"
