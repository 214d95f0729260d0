// The panel window under a real X server and window manager: activation, Escape, outside
// deactivation, alerts, and its shape and shadow with and without a compositor.
#include "design/Alerts.h"
#include "design/Corners.h"
#include "design/KeyPanel.h"
#include "design/MenuPanel.h"
#include "design/Theme.h"
#include "design/WindowShadow.h"
#include "platform/DesktopWindows.h"
#include "platform/linux/LinuxPlatform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <xcb/shape.h>
#include <xcb/xcb.h>

using namespace tovali;

namespace {

// A panel with a text field to type into, attached at the top of the screen.
struct Shown {
    MenuPanel panel;
    QLineEdit* field = nullptr;
    int hides = 0;
    Shown()
    {
        auto* view = new QWidget;
        auto* l = new QVBoxLayout(view);
        field = new QLineEdit;
        l->addWidget(field);
        view->setFixedSize(300, 120);
        panel.window().setRoot(view);
        panel.attach([] { return QRect(600, 0, 20, 24); });
        panel.onHide = [this] { ++hides; };
    }
    bool show()
    {
        panel.show();
        return QTest::qWaitForWindowActive(panel.window().panel());
    }
};

xcb_connection_t* x11()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// A real click of the first button at a screen point, as the X server delivers it (XTEST).
void clickAt(QPoint p)
{
    QCOMPARE(QProcess::execute("xdotool", {"mousemove", QString::number(p.x()),
                                           QString::number(p.y()), "click", "1"}),
             0);
}

// A real key press and release (XTEST).
void typeKey(const QString& key)
{
    QCOMPARE(QProcess::execute("xdotool", {"key", key}), 0);
}

// Where the X server lets the pointer into a window, in its coordinates.
QRegion inputRegion(QWidget* window)
{
    xcb_connection_t* c = x11();
    xcb_shape_get_rectangles_reply_t* reply = xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, xcb_window_t(window->winId()), XCB_SHAPE_SK_INPUT), nullptr);
    QRegion region;
    if (!reply)
        return region;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply); ++i)
        region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    std::free(reply);
    return region;
}

xcb_atom_t atom(const char* name)
{
    xcb_connection_t* c = x11();
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// A list of windows or atoms the window manager keeps in a property.
QList<quint32> windowProperty(xcb_window_t window, const char* name, xcb_atom_t type)
{
    xcb_connection_t* c = x11();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom(name), type, 0, 4096), nullptr);
    QList<quint32> values;
    if (reply && reply->format == 32) {
        const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            values.append(v[i]);
    }
    std::free(reply);
    return values;
}

// The managed windows from the bottom to the top, as the window manager stacks them.
QList<quint32> stacking()
{
    return windowProperty(xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root,
                          "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
}

bool stateHas(QWidget* window, const char* state)
{
    return windowProperty(xcb_window_t(window->winId()), "_NET_WM_STATE", XCB_ATOM_ATOM)
        .contains(atom(state));
}

// A plain window of one colour that counts the clicks it gets, under where the panel opens.
struct Below : QWidget {
    int presses = 0;
    explicit Below(QColor colour)
    {
        setWindowFlag(Qt::FramelessWindowHint);
        QPalette p = palette();
        p.setColor(QPalette::Window, colour);
        setPalette(p);
        setAutoFillBackground(true);
        setGeometry(300, 0, 620, 320);
    }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// xcompmgr, started for one test and stopped with it.
struct Compositor {
    QProcess process;
    bool start(DesktopWindows& desktop)
    {
        process.start(QStringLiteral("xcompmgr"), {});
        if (!process.waitForStarted())
            return false;
        return QTest::qWaitFor([&] { return desktop.compositing(); }, 10000);
    }
    ~Compositor()
    {
        process.terminate();
        process.waitForFinished();
    }
};

// Acts on the next alert once it is up and has the focus, looking every few milliseconds; after
// ten seconds it acts on whatever alert there is, so that a test never hangs on one. The flag
// tells whether the alert had the focus.
std::shared_ptr<bool> whenAlertIsUp(std::function<void(QWidget*)> act)
{
    auto focused = std::make_shared<bool>(false);
    auto* poll = new QTimer;
    auto waited = std::make_shared<QElapsedTimer>();
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [poll, waited, focused, act] {
        QWidget* modal = QApplication::activeModalWidget();
        *focused = modal && modal->isActiveWindow();
        if (!*focused && !(modal && waited->hasExpired(10000)))
            return;
        poll->stop();
        poll->deleteLater();
        act(modal);
    });
    poll->start(10);
    return focused;
}

} // namespace

class TestWindowsLive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void placedAndFaded();
    void escape_data();
    void escape();
    void escapeInAnotherWindow();
    void outsideDeactivationHides();
    void alertKeepsPanelAndGivesItBack_data();
    void alertKeepsPanelAndGivesItBack();
    void alertWithoutPanel();
    void alertInFrontOfPanel();
    void alertClosedWithoutButton_data();
    void alertClosedWithoutButton();
    void nonactivatingPanelTakesKeys();
    void shapedWithoutCompositor();
    void shadowUnderCompositor();

private:
    std::unique_ptr<DesktopWindows> m_desktop;
};

void TestWindowsLive::initTestCase()
{
    if (QGuiApplication::platformName() != "xcb")
        QSKIP("needs the X server of scripts/test.sh");
    // The windows get the desktop's means, as in the application.
    m_desktop = createDesktopWindows();
    Theme::setDesktop(nullptr, m_desktop.get(), nullptr);
}

void TestWindowsLive::placedAndFaded()
{
    Shown s;
    QVERIFY(s.show());
    KeyPanel* p = s.panel.window().panel();
    QTRY_COMPARE(p->geometry(), QRect(460, 30, 300, 120));
    QTRY_COMPARE(p->windowOpacity(), 1.0);
    QVERIFY(s.panel.window().layoutReport().endsWith("visible true"));
    // Growing content grows the window downwards, its top edge fixed.
    s.panel.window().hostView()->findChild<QWidget*>()->setFixedSize(300, 200);
    QTRY_COMPARE(p->geometry(), QRect(460, 30, 300, 200));
}

void TestWindowsLive::escape_data()
{
    QTest::addColumn<bool>("handled");
    // clang-format off
    QTest::newRow("nothing to cancel: hides") << false;
    QTest::newRow("the page cancels something: stays") << true;
    // clang-format on
}

void TestWindowsLive::escape()
{
    QFETCH(bool, handled);
    Shown s;
    int asked = 0;
    s.panel.onEscape = [&] {
        ++asked;
        return handled;
    };
    QVERIFY(s.show());
    s.field->setFocus();
    s.field->setText("x");
    QTest::keyClick(s.field, Qt::Key_Escape);
    QCOMPARE(asked, 1);
    QCOMPARE(s.panel.isShown(), handled);
    QCOMPARE(s.hides, handled ? 0 : 1);
}

void TestWindowsLive::escapeInAnotherWindow()
{
    Shown s;
    int asked = 0;
    s.panel.onEscape = [&] {
        ++asked;
        return false;
    };
    QVERIFY(s.show());
    // Another window of Tovali's is in front: its Escape is its own.
    QLineEdit other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    QTest::keyClick(&other, Qt::Key_Escape);
    QCOMPARE(asked, 0);
}

void TestWindowsLive::outsideDeactivationHides()
{
    Shown s;
    QVERIFY(s.show());
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    QTRY_COMPARE(s.hides, 1);
    QVERIFY(!s.panel.isShown());
}

void TestWindowsLive::alertKeepsPanelAndGivesItBack_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("confirmed");
    // clang-format off
    QTest::newRow("confirmed with Return") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape cancels") << int(Qt::Key_Escape) << false;
    // clang-format on
}

void TestWindowsLive::alertKeepsPanelAndGivesItBack()
{
    QFETCH(int, key);
    QFETCH(bool, confirmed);
    Shown s;
    QVERIFY(s.show());
    const auto focused =
        whenAlertIsUp([key](QWidget* alert) { QTest::keyClick(alert, Qt::Key(key)); });
    QCOMPARE(Alerts::confirm("Remove “Work”?", "Its folder stays on this computer.", "Remove"),
             confirmed);
    // The alert took the focus from the panel without closing it, and gave it back.
    QVERIFY(*focused);
    QCOMPARE(s.hides, 0);
    QVERIFY(s.panel.isShown());
    QTRY_VERIFY(s.panel.window().panel()->isActiveWindow());
}

void TestWindowsLive::alertWithoutPanel()
{
    QMessageBox box;
    box.setText("Something");
    Alerts::addButton(box, "OK");
    Alerts::addButton(box, "Other");
    const auto focused = whenAlertIsUp([](QWidget* alert) {
        for (QAbstractButton* button : alert->findChildren<QAbstractButton*>()) {
            if (button->text() == "Other")
                button->click();
        }
    });
    QCOMPARE(Alerts::run(box), 1001);
    QVERIFY(*focused);
}

void TestWindowsLive::alertInFrontOfPanel()
{
    Shown s;
    QVERIFY(s.show());
    const quint32 panel = quint32(s.panel.window().panel()->winId());
    QTRY_COMPARE(stacking().value(stacking().size() - 1), panel);
    QVERIFY(stateHas(s.panel.window().panel(), "_NET_WM_STATE_ABOVE"));
    quint32 alert = 0;
    QList<quint32> whileUp;
    whenAlertIsUp([&](QWidget* box) {
        alert = quint32(box->winId());
        // The window manager has stacked the alert once it lists it; give the order a moment to
        // settle before reading it.
        (void)QTest::qWaitFor([&] {
            const QList<quint32> order = stacking();
            return order.contains(alert) && order.indexOf(alert) > order.indexOf(panel);
        });
        whileUp = stacking();
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QCOMPARE(Alerts::confirm("Restart every Claude window?",
                             "Windows that are open now reopen "
                             "on their own. A reply that is still being written will stop.",
                             "Restart All"),
             false);
    // While it was up, the alert stood in front of the panel.
    QVERIFY(whileUp.contains(alert) && whileUp.contains(panel));
    QVERIFY(whileUp.indexOf(alert) > whileUp.indexOf(panel));
    // Then the panel is above other windows again, and in front.
    QTRY_VERIFY(stateHas(s.panel.window().panel(), "_NET_WM_STATE_ABOVE"));
    QTRY_COMPARE(stacking().value(stacking().size() - 1), panel);
}

void TestWindowsLive::alertClosedWithoutButton_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("answer");
    // clang-format off
    QTest::newRow("hidden") << "hide" << Alerts::kNoAnswer;
    QTest::newRow("ended with the second button's number") << "done 1001" << Alerts::kNoAnswer;
    QTest::newRow("ended with nothing") << "done 0" << Alerts::kNoAnswer;
    QTest::newRow("window closed: its escape button") << "close" << 1002;
    // clang-format on
}

void TestWindowsLive::alertClosedWithoutButton()
{
    QFETCH(QString, how);
    QFETCH(int, answer);
    Shown s;
    QVERIFY(s.show());
    // The restart question, whose second button quits every window.
    QMessageBox box;
    box.setText("Restart every Claude window?");
    Alerts::addButton(box, "Restart All");
    Alerts::addButton(box, "Quit All");
    box.setEscapeButton(Alerts::addButton(box, "Cancel"));
    whenAlertIsUp([how](QWidget* alert) {
        auto* dialog = qobject_cast<QDialog*>(alert);
        if (how == "hide")
            dialog->hide();
        else if (how == "close")
            dialog->close();
        else
            dialog->done(how.section(' ', 1).toInt());
    });
    QCOMPARE(Alerts::run(box), answer);
    QVERIFY(s.panel.isShown());
    QTRY_VERIFY(stateHas(s.panel.window().panel(), "_NET_WM_STATE_ABOVE"));
}

void TestWindowsLive::nonactivatingPanelTakesKeys()
{
    KeyPanel panel(true);
    auto* field = new QLineEdit(&panel);
    field->setGeometry(10, 10, 200, 30);
    panel.setGeometry(400, 300, 220, 50);
    panel.show();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    QTRY_COMPARE(QApplication::focusWidget(), field);
    typeKey("a");
    QTRY_COMPARE(field->text(), "a");
}

void TestWindowsLive::shapedWithoutCompositor()
{
    QVERIFY(!m_desktop->compositing());
    const QColor blue(40, 90, 200);
    Below below(blue);
    below.show();
    QVERIFY(QTest::qWaitForWindowExposed(&below));
    Shown s;
    QVERIFY(s.show());
    KeyPanel* p = s.panel.window().panel();
    // No margin: the window is the surface, cut to its rounded shape by the X server.
    QVERIFY(p->shadowMargins().isNull());
    QTRY_COMPARE(p->geometry(), QRect(460, 30, 300, 120));
    QVERIFY(windowProperty(xcb_window_t(p->winId()), "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL)
                .isEmpty());
    const QRegion shape = Corners::region(QRect(0, 0, 300, 120), 26);
    QCOMPARE(p->mask(), shape);
    QTRY_COMPARE(p->windowOpacity(), 1.0);

    // What the screen shows: what is below at the corners, and along the shape's edge one solid
    // line colour, with no blended (dark) pixel.
    const auto shot = [&] { return p->screen()->grabWindow(0, 460, 30, 300, 120).toImage(); };
    QTRY_COMPARE(shot().pixelColor(0, 0), blue);
    const QImage image = shot();
    QCOMPARE(image.pixelColor(299, 119), blue);
    const QColor line = image.pixelColor(150, 0);
    QVERIFY(line != blue);
    for (const QRect& r : Corners::edge(shape))
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                QCOMPARE(image.pixelColor(x, y), line);
}

void TestWindowsLive::shadowUnderCompositor()
{
    Compositor compositor;
    QVERIFY2(compositor.start(*m_desktop), "xcompmgr did not start (scripts/setup.sh installs it)");
    const QColor blue(40, 90, 200);
    Below below(blue);
    below.show();
    QVERIFY(QTest::qWaitForWindowExposed(&below));
    Shown s;
    QVERIFY(s.show());
    KeyPanel* p = s.panel.window().panel();
    GlassWindow& window = s.panel.window();

    // The surface, not the window, is placed: 6 px below the tray item, centred on it; the
    // window is larger by the shadow's margin.
    const QRect surface(460, 30, 300, 120);
    QCOMPARE(p->shadowMargins(), WindowShadow::margins());
    QVERIFY(!p->shadowMargins().isNull());
    QTRY_COMPARE(window.frame(), surface);
    QCOMPARE(p->geometry(), surface.marginsAdded(WindowShadow::margins()));
    // The window manager is told the margin is a shadow, so it places and keeps the surface
    // (not the shadow) where it goes: left, right, top, bottom.
    const QMargins m = WindowShadow::margins();
    QCOMPARE(windowProperty(xcb_window_t(p->winId()), "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL),
             (QList<quint32>{quint32(m.left()), quint32(m.right()), quint32(m.top()),
                             quint32(m.bottom())}));
    QVERIFY(window.layoutReport().startsWith(
        "window {{460, 30}, {300, 120}} | container {{0, 0}, {300, 120}} | glass - | "
        "content {{0, 0}, {300, 120}}"));
    QVERIFY(p->mask().isEmpty());

    // Only the surface takes the pointer.
    QCOMPARE(inputRegion(p), Corners::region(p->surfaceRect(), 26));

    // The shadow shows on what is below, darker just under the surface than further away.
    QTRY_COMPARE(p->windowOpacity(), 1.0);
    const auto grey = [&](int x, int y) {
        return qGray(p->screen()->grabWindow(0, x, y, 1, 1).toImage().pixel(0, 0));
    };
    QTRY_VERIFY(grey(610, surface.bottom() + 4) < qGray(blue.rgb()) - 10);
    QVERIFY(grey(610, surface.bottom() + 4) < grey(610, surface.bottom() + 28));

    // A click on the shadow reaches the window below and counts as a click outside the panel.
    clickAt(QPoint(610, surface.bottom() + 10));
    QTRY_COMPARE(below.presses, 1);
    QTRY_COMPARE(s.hides, 1);
}

QTEST_MAIN(TestWindowsLive)
#include "tst_windows_live.moc"
