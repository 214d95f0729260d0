// Measures how quickly the switcher appears: from a real Ctrl+Alt+Space press sent through the X
// server (XTEST) to the switcher's window mapped with its first frame drawn, over 50 presses. The
// hot key is registered through HotKeys with the controller's toggle, as the application does,
// over a private home with four accounts. Prints the median and the 95th percentile, in
// milliseconds and as a ratio to one frame at 60 Hz; the goal is a median of at most one frame.
// With --cold, every press comes after the hidden switcher has given its native window back, as
// after a pause of a few seconds; without, presses follow one another as fast as they settle.
// Needs an X server with a window manager: bash scripts/with-desktop.sh build/bench/bench_switcher
#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "core/ProfileStore.h"
#include "design/GlassWindow.h"
#include "design/KeyPanel.h"
#include "design/MenuPanel.h"
#include "design/OutsideClickMonitor.h"
#include "design/Theme.h"
#include "launcher/Launcher.h"
#include "platform/AppLocator.h"
#include "platform/Clock.h"
#include "platform/DesktopWindows.h"
#include "platform/ProcessTable.h"
#include "platform/ProcessWatcher.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/HotKeys.h"
#include "switcher/ui/SwitcherController.h"
#include "switcher/ui/SwitcherView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace tovali;

namespace {

constexpr int kPresses = 50;
constexpr double kFrameMs = 1000.0 / 60.0;
// Key codes of the physical keys on the X server's keymap (evdev): Control_L, Alt_L, space.
constexpr uint8_t kControl = 37, kAlt = 64, kSpace = 65;

QElapsedTimer g_clock;

double nowMs()
{
    return double(g_clock.nsecsElapsed()) / 1e6;
}

// Processor time this process has used: the part of the wait that is Tovali's own work, whatever
// else the machine is busy with.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Ctrl+Alt+Space pressed and let go, as a keyboard would send it, through the X server.
void pressHotKey(xcb_connection_t* c, xcb_window_t root)
{
    const auto key = [&](uint8_t type, uint8_t code) {
        xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, root, 0, 0, 0);
    };
    key(XCB_KEY_PRESS, kControl);
    key(XCB_KEY_PRESS, kAlt);
    key(XCB_KEY_PRESS, kSpace);
    key(XCB_KEY_RELEASE, kSpace);
    key(XCB_KEY_RELEASE, kAlt);
    key(XCB_KEY_RELEASE, kControl);
    xcb_flush(c);
}

// Whether the X server has the window mapped, asked on Qt's own connection: the answer comes
// after everything Qt sent before it, the drawn frame included.
bool viewable(xcb_connection_t* qt, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* r =
        xcb_get_window_attributes_reply(qt, xcb_get_window_attributes(qt, window), nullptr);
    const bool mapped = r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(r);
    return mapped;
}

// Runs the event loop until done, looking every few milliseconds; the loop sleeps in between,
// so the waiting takes no processor time from the X server and the window manager.
bool waitFor(const std::function<bool()>& done, int timeoutMs, int everyMs = 1)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(everyMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

QString loadAverage()
{
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.read(64)).section(' ', 0, 0)
                                       : QStringLiteral("?");
}

double percentile(QList<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const qsizetype i =
        std::min<qsizetype>(v.size() - 1, qsizetype(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Notes when the window is exposed, that is mapped by the X server; Qt answers an exposure by
// drawing what changed and putting the frame on screen, all before it returns to the event
// loop, so a call queued from here runs once the frame is out. A round trip on Qt's connection
// then confirms the server has it.
class FrameWatch : public QObject {
public:
    FrameWatch(KeyPanel* panel, xcb_connection_t* qt) : m_panel(panel), m_qt(qt)
    {
        // On the application, since a hidden panel gives its native window back after a while
        // and the next showing makes a new one.
        qApp->installEventFilter(this);
    }
    void arm()
    {
        m_frameAt = -1;
        m_armed = true;
    }
    double frameAt() const { return m_frameAt; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_armed && watched == m_panel->windowHandle() &&
            m_panel->windowHandle()->isExposed()) {
            m_armed = false;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (viewable(m_qt, xcb_window_t(m_panel->winId())))
                        m_frameAt = nowMs();
                    else
                        m_armed = true;
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    KeyPanel* m_panel;
    xcb_connection_t* m_qt;
    bool m_armed = false;
    double m_frameAt = -1;
};

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_DATA_DIRS", "/usr/share");
    Paths::resetForTesting();
    QApplication app(argc, argv);
    const bool cold = app.arguments().contains(QStringLiteral("--cold"));
    auto* x11 = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        std::fprintf(stderr, "bench_switcher: needs an X server (scripts/with-desktop.sh)\n");
        return 1;
    }
    g_clock.start();

    QDir().mkpath(QFileInfo(Paths::storeFile()).absolutePath());
    QFile store(Paths::storeFile());
    if (!store.open(QIODevice::WriteOnly))
        return 1;
    store.write(ProfileFile::encode(
        {{QUuid::createUuid(), "Work", "Claude-Work", AppKind::claude},
         {QUuid::createUuid(), "Personal", "Claude-Personal", AppKind::claude},
         {QUuid::createUuid(), "Research", "ChatGPT-Research", AppKind::chatgpt},
         {QUuid::createUuid(), "Side project", "ChatGPT-Side-project", AppKind::chatgpt}}));
    store.close();

    // The pieces the application runs the switcher on.
    const auto apps = createAppLocator();
    const auto processes = createProcessTable();
    const auto watcher = createProcessWatcher(*processes);
    const auto windows = createWindowSystem();
    const auto clock = createClock();
    const auto desktop = createDesktopWindows();
    Theme::setDesktop(nullptr, desktop.get(), nullptr);
    ProfileStore profiles(*apps);
    Launcher launcher({processes.get(), apps.get(), clock.get(), watcher.get(), windows.get()});
    SwitcherController switcher(profiles, launcher, {});

    double actionAt = -1, shownAt = -1;
    int actions = 0;
    HotKeys keys(createX11HotKeyBackend());
    keys.registerHotKey(HotKeys::kSwitcherId, HotKeys::kSwitcherKeys, "switcher", [&] {
        actionAt = nowMs();
        ++actions;
        switcher.toggle(keys.pressTime());
        shownAt = nowMs();
    });
    if (!keys.isRegistered(100)) {
        std::fprintf(stderr, "bench_switcher: Ctrl+Alt+Space is held by another client\n");
        return 1;
    }

    xcb_connection_t* input = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(input))
        return 1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(input)).data->root;
    FrameWatch frames(switcher.window().panel(), x11->connection());
    KeyPanel* panel = switcher.window().panel();

    QList<double> total, delivery, show, draw, cpu;
    for (int i = 0; i < kPresses; ++i) {
        if (cold) // the hidden switcher has given its window back
            waitFor([&] { return !panel->hasNativeWindow(); }, KeyPanel::kReleaseAfterMs + 2000,
                    20);
        frames.arm();
        actionAt = shownAt = -1;
        const double pressedAt = nowMs();
        const double cpuBefore = cpuMs();
        pressHotKey(input, root);
        if (!waitFor([&] { return frames.frameAt() >= 0; }, 5000)) {
            std::fprintf(stderr, "bench_switcher: press %d drew no frame (%s, %d actions)\n", i + 1,
                         switcher.isVisible() ? "visible" : "hidden", actions);
            return 1;
        }
        total.append(frames.frameAt() - pressedAt);
        cpu.append(cpuMs() - cpuBefore);
        delivery.append(actionAt - pressedAt);
        show.append(shownAt - actionAt);
        draw.append(frames.frameAt() - shownAt);

        // The same key closes it. The next press comes once the closing has settled, as a
        // person's next press would: unmapped, and Qt has seen the focus go (right after a
        // closing, a showing waits for that; see SwitcherController::show).
        pressHotKey(input, root);
        QWindow* handle = panel->windowHandle();
        const xcb_window_t id = xcb_window_t(panel->winId());
        if (!waitFor(
                [&] {
                    return !switcher.isVisible() && QGuiApplication::focusWindow() != handle &&
                           !viewable(x11->connection(), id);
                },
                5000, 5)) {
            std::fprintf(stderr, "bench_switcher: press %d did not close it (%s, %s, %d actions)\n",
                         i + 1, switcher.isVisible() ? "visible" : "hidden",
                         viewable(x11->connection(), id) ? "mapped" : "unmapped", actions);
            return 1;
        }
        waitFor([] { return false; }, 30, 30); // the window manager settles its focus
    }
    xcb_disconnect(input);

    const double median = percentile(total, 0.5), p95 = percentile(total, 0.95);
    std::printf("switcher: Ctrl+Alt+Space pressed through the X server -> window mapped and drawn, "
                "%d presses%s\n",
                kPresses, cold ? ", each after the hidden switcher gave its window back" : "");
    std::printf("  median %.2f ms = %.2f frames at 60 Hz\n", median, median / kFrameMs);
    std::printf("  p95    %.2f ms = %.2f frames at 60 Hz\n", p95, p95 / kFrameMs);
    std::printf("  first %.2f ms, best %.2f ms, worst %.2f ms\n", total.first(),
                percentile(total, 0), percentile(total, 1));
    std::printf("  median stages: key to action %.2f ms, show() %.2f ms, show() to frame %.2f ms\n",
                percentile(delivery, 0.5), percentile(show, 0.5), percentile(draw, 0.5));
    std::printf("  Tovali's own processor time per opening: median %.2f ms (load average now %s)\n",
                percentile(cpu, 0.5), qPrintable(loadAverage()));
    std::printf("  goal: median at most 1 frame (16.7 ms): %s\n",
                median <= kFrameMs ? "met" : "missed");
    return 0;
}
