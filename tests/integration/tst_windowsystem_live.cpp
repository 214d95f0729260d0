// The window system against a real X server and window manager: every activation is reported,
// also when they come one right after another on a busy machine.
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <array>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

using namespace tovali;

namespace {

// Top-level windows of a client of its own, each claiming a process id of its own, as the
// windows of several apps would.
class Windows {
public:
    Windows()
    {
        int screen = 0;
        m_c = xcb_connect(nullptr, &screen);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
    }
    ~Windows() { xcb_disconnect(m_c); }

    void add(uint32_t pid)
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        const int n = int(m_windows.size());
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, int16_t(40 + 30 * n),
                          int16_t(40 + 20 * n), 200, 120, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL,
                            32, 1, &pid);
        const QByteArray name = "window of " + QByteArray::number(pid);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            uint32_t(name.size()), name.constData());
        xcb_map_window(m_c, w);
        xcb_flush(m_c);
        m_windows.append(w);
    }
    QList<xcb_window_t> windows() const { return m_windows; }

    // Whether the window manager has taken every window on.
    bool allManaged()
    {
        const QList<uint32_t> list = property(m_root, atom("_NET_CLIENT_LIST"));
        return std::all_of(m_windows.cbegin(), m_windows.cend(),
                           [&](xcb_window_t w) { return list.contains(w); });
    }
    xcb_window_t active() { return property(m_root, atom("_NET_ACTIVE_WINDOW")).value(0); }

    // Asks the window manager to activate the window, as a task bar does.
    void activate(xcb_window_t w)
    {
        xcb_client_message_event_t ev = {};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = atom("_NET_ACTIVE_WINDOW");
        ev.data.data32[0] = 2; // a pager or task bar asks
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_c, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
        xcb_flush(m_c);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        std::free(r);
        return a;
    }
    QList<uint32_t> property(xcb_window_t w, xcb_atom_t property)
    {
        QList<uint32_t> out;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, property, XCB_ATOM_ANY, 0, 65536), nullptr);
        if (r && r->format == 32) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            for (int i = 0; i < xcb_get_property_value_length(r) / 4; ++i)
                out.append(v[i]);
        }
        std::free(r);
        return out;
    }

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    QList<xcb_window_t> m_windows;
};

// Busy loops at the lowest priority on every core while it lives, so that the X server, the
// window manager and this test are scheduled the way a loaded machine schedules them.
class BusyCpu {
public:
    BusyCpu()
    {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            auto* loop = new QProcess;
            loop->start("nice", {"-n", "19", "sh", "-c", "while :; do :; done"});
            m_loops.append(loop);
        }
    }
    ~BusyCpu()
    {
        for (QProcess* loop : m_loops) {
            loop->kill();
            loop->waitForFinished();
            delete loop;
        }
    }

private:
    QList<QProcess*> m_loops;
};

} // namespace

class TestWindowSystemLive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyActivationReported();
    void activationBackWhileUnseen();
};

void TestWindowSystemLive::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the X server of scripts/test.sh");
}

void TestWindowSystemLive::everyActivationReported()
{
    // More in a row than a short run needs to show a lost report: TOVALI_ACTIVATIONS asks for
    // another count.
    const int rounds = qEnvironmentVariableIsSet("TOVALI_ACTIVATIONS")
                           ? qEnvironmentVariableIntValue("TOVALI_ACTIVATIONS")
                           : 500;
    const std::unique_ptr<WindowSystem> system = createWindowSystem();
    QVERIFY(system);
    Windows windows;
    const QList<uint32_t> pids{900001, 900002, 900003};
    for (uint32_t pid : pids)
        windows.add(pid);
    QTRY_VERIFY(windows.allManaged());

    QList<qint64> reported;
    connect(system.get(), &WindowSystem::activated, this,
            [&](qint64 pid) { reported.append(pid); });
    BusyCpu busy;
    QElapsedTimer took;
    took.start();
    int missed = 0;
    // Each to a window other than the one in front, starting after the one the window manager
    // gave the focus to; every other one asked for by Tovali's own window system, the rest by
    // another client, as the user's task bar would.
    const int first = int(windows.windows().indexOf(windows.active())) + 1;
    for (int i = 0; i < rounds; ++i) {
        const int n = (first + i) % int(pids.size());
        const xcb_window_t target = windows.windows().at(n);
        reported.clear();
        if (i % 2)
            QCOMPARE(system->activate(pids.at(n)), WindowSystem::Activation::activated);
        else
            windows.activate(target);
        // The report comes once the window manager has made the window active; two activations
        // between reads would merge, so the next waits for this one.
        if (!QTest::qWaitFor([&] { return reported.contains(qint64(pids.at(n))); }, 5000)) {
            ++missed;
            qWarning() << "activation" << i << "not reported; the active window is"
                       << windows.active() << "and the window asked for" << target;
        }
    }
    qInfo("%d of %d activations in a row reported under load, in %lld ms", rounds - missed, rounds,
          took.elapsed());
    QCOMPARE(missed, 0);
}

void TestWindowSystemLive::activationBackWhileUnseen()
{
    // Tovali brings A forward and, before its event loop turns, the user's task bar brings B
    // back: the window in front is the one it last saw, yet B is news, since Tovali asked for A.
    const std::unique_ptr<WindowSystem> system = createWindowSystem();
    QVERIFY(system);
    Windows windows;
    const QList<uint32_t> pids{900011, 900012};
    for (uint32_t pid : pids)
        windows.add(pid);
    QTRY_VERIFY(windows.allManaged());
    const xcb_window_t a = windows.windows().at(0), b = windows.windows().at(1);
    QList<qint64> reported;
    connect(system.get(), &WindowSystem::activated, this,
            [&](qint64 pid) { reported.append(pid); });
    // The window manager gives a new window the focus: A, then B, each seen to the front.
    windows.activate(a);
    QTRY_VERIFY(reported.contains(qint64(pids.at(0))));
    windows.activate(b);
    QTRY_VERIFY(reported.contains(qint64(pids.at(1))));

    // Waits on the window manager without letting the window system read its events.
    const auto becomesActive = [&](xcb_window_t w) {
        QDeadlineTimer deadline(5000);
        while (windows.active() != w) {
            if (deadline.hasExpired())
                return false;
            QThread::yieldCurrentThread();
        }
        return true;
    };
    reported.clear();
    QCOMPARE(system->activate(pids.at(0)), WindowSystem::Activation::activated);
    QVERIFY(becomesActive(a));
    windows.activate(b);
    QVERIFY(becomesActive(b));
    QTRY_VERIFY(reported.contains(qint64(pids.at(1))));
}

QTEST_GUILESS_MAIN(TestWindowSystemLive)
#include "tst_windowsystem_live.moc"
