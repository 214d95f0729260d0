#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSocketNotifier>

#include "platform/linux/StartupNotification.h"
#include "platform/linux/XcbConnection.h"
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <xcb/xcb.h>

namespace tovali {

namespace {

constexpr uint32_t kSourcePager = 2; // EWMH source indication: a pager or taskbar asks
constexpr uint32_t kIconicState = 3; // ICCCM WM_STATE

class X11WindowSystem final : public WindowSystem {
public:
    static std::unique_ptr<X11WindowSystem> connect()
    {
        const auto x = XcbConnection::open();
        if (!x)
            return nullptr;
        return std::unique_ptr<X11WindowSystem>(
            new X11WindowSystem(x->connection, x->root, x->screen));
    }

    ~X11WindowSystem() override
    {
        delete m_notifier;
        xcb_disconnect(m_c);
    }

    std::optional<qint64> frontmostPid() override
    {
        scheduleDrain();
        const xcb_window_t active = activeWindow();
        if (!active)
            return std::nullopt;
        return pidOf(active);
    }

    Activation activate(qint64 pid) override
    {
        scheduleDrain();
        QList<xcb_window_t> windows;
        for (xcb_window_t w : clientList()) {
            if (pidOf(w) == pid)
                windows.append(w);
        }
        if (windows.isEmpty())
            return Activation::noWindows;
        // The main window (one that is no transient of another) goes last, so it ends in front.
        std::stable_sort(windows.begin(), windows.end(), [this](xcb_window_t a, xcb_window_t b) {
            return isTransient(a) && !isTransient(b);
        });
        const xcb_timestamp_t time = serverTime();
        // From here on the window in front is not known: whatever is seen next is reported,
        // even the window that was in front before, which the user may bring back before this
        // activation is ever seen.
        m_lastActive = XCB_WINDOW_NONE;
        for (xcb_window_t w : windows) {
            if (wmState(w) == kIconicState)
                xcb_map_window(m_c, w); // asks the window manager to restore it
            sendClientMessage(w, atom("_NET_ACTIVE_WINDOW"), {kSourcePager, time, 0, 0, 0});
        }
        xcb_flush(m_c);
        return Activation::activated;
    }

    void setWindowClasses(const QHash<qint64, QString>& classByPid) override
    {
        if (classByPid == m_classes)
            return;
        m_classes = classByPid;
        scheduleDrain();
        reclassWindows();
    }

    QString announceStartup(const StartupInfo& info) override
    {
        scheduleDrain();
        const xcb_timestamp_t time = info.userTime ? info.userTime : serverTime();
        const QString id = StartupNotification::makeId(info.bin, time);
        StartupNotification::Fields fields{{"ID", id},
                                           {"NAME", info.name},
                                           {"SCREEN", QString::number(m_screen)},
                                           {"BIN", info.bin}};
        if (!info.icon.isEmpty())
            fields.append({"ICON", info.icon});
        StartupNotification::broadcast(m_c, m_root, atom("_NET_STARTUP_INFO_BEGIN"),
                                       atom("_NET_STARTUP_INFO"),
                                       StartupNotification::message("new", fields));
        return id;
    }

    void cancelStartup(const QString& id) override
    {
        if (id.isEmpty())
            return;
        StartupNotification::broadcast(m_c, m_root, atom("_NET_STARTUP_INFO_BEGIN"),
                                       atom("_NET_STARTUP_INFO"),
                                       StartupNotification::message("remove", {{"ID", id}}));
    }

private:
    X11WindowSystem(xcb_connection_t* c, xcb_window_t root, int screen)
        : m_c(c), m_root(root), m_screen(screen)
    {
        // A window of our own, never mapped, whose property changes tell the server's time.
        m_timeWindow = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_timeWindow, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        // The root window's property changes carry every change of the active window.
        const uint32_t rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, m_root, XCB_CW_EVENT_MASK, &rootMask);
        xcb_flush(c);

        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
        m_activeAtom = atom("_NET_ACTIVE_WINDOW");
        m_clientListAtom = atom("_NET_CLIENT_LIST");
        m_lastActive = activeWindow();
        scheduleDrain();
    }

    xcb_atom_t atom(const char* name)
    {
        const auto it = m_atoms.constFind(QByteArray(name));
        if (it != m_atoms.cend())
            return *it;
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        m_atoms.insert(QByteArray(name), a);
        return a;
    }

    QList<uint32_t> cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, uint32_t max)
    {
        QList<uint32_t> out;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, property, type, 0, max), nullptr);
        if (r && r->format == 32) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
            const int n = xcb_get_property_value_length(r) / 4;
            for (int i = 0; i < n; ++i)
                out.append(v[i]);
        }
        std::free(r);
        return out;
    }

    xcb_window_t activeWindow()
    {
        const auto v = cardinals(m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 1);
        return v.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : v.first();
    }

    QList<xcb_window_t> clientList()
    {
        return cardinals(m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 65536);
    }

    std::optional<qint64> pidOf(xcb_window_t w)
    {
        const auto v = cardinals(w, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 1);
        if (v.isEmpty() || v.first() == 0)
            return std::nullopt;
        return qint64(v.first());
    }

    bool isTransient(xcb_window_t w)
    {
        return !cardinals(w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1).isEmpty();
    }

    uint32_t wmState(xcb_window_t w)
    {
        const xcb_atom_t state = atom("WM_STATE");
        const auto v = cardinals(w, state, state, 2);
        return v.isEmpty() ? 0 : v.first();
    }

    void sendClientMessage(xcb_window_t w, xcb_atom_t type, std::array<uint32_t, 5> data)
    {
        xcb_client_message_event_t ev = {};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = type;
        std::memcpy(ev.data.data32, data.data(), sizeof ev.data.data32);
        xcb_send_event(m_c, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    }

    // The server's current time: a property change on our own window comes back stamped with it.
    xcb_timestamp_t serverTime()
    {
        const xcb_atom_t a = atom("_TOVALI_TIME");
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_timeWindow, a, XCB_ATOM_CARDINAL, 32, 0,
                            nullptr);
        xcb_flush(m_c);
        xcb_timestamp_t time = XCB_CURRENT_TIME;
        while (xcb_generic_event_t* ev = xcb_wait_for_event(m_c)) {
            const uint8_t type = ev->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY) {
                auto* pn = reinterpret_cast<xcb_property_notify_event_t*>(ev);
                if (pn->window == m_timeWindow && pn->atom == a) {
                    time = pn->time;
                    std::free(ev);
                    break;
                }
                if (pn->window == m_root) {
                    m_pendingRootChange = true;
                    m_pendingClientsChange = true;
                }
            }
            std::free(ev);
        }
        scheduleDrain();
        return time;
    }

    // A round trip may read events into xcb's queue without the socket turning readable again.
    void scheduleDrain()
    {
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    }

    // Takes every event there is, and again after each look at the active window: its round
    // trips read whatever the server sent meanwhile into xcb's queue, where the socket notifier
    // never sees it (window managers set the active window twice per activation, None first, so
    // the change that matters is often the one read during a round trip). Returns with xcb's
    // queue empty, so the next event makes the socket readable again.
    void drain()
    {
        for (;;) {
            bool rootChanged = std::exchange(m_pendingRootChange, false);
            bool clientsChanged = std::exchange(m_pendingClientsChange, false);
            while (xcb_generic_event_t* ev = xcb_poll_for_event(m_c)) {
                if ((ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                    auto* pn = reinterpret_cast<xcb_property_notify_event_t*>(ev);
                    if (pn->window == m_root && pn->atom == m_activeAtom)
                        rootChanged = true;
                    if (pn->window == m_root && pn->atom == m_clientListAtom)
                        clientsChanged = true;
                }
                std::free(ev);
            }
            if (!rootChanged && !clientsChanged)
                return;
            // A window that just mapped gets its class before anything else looks at it.
            if (clientsChanged)
                reclassWindows();
            if (rootChanged)
                checkActive();
        }
    }

    // The windows of the named processes, under their class names. Only a class that differs
    // is written, so the window manager's PropertyNotify of our own write changes nothing.
    void reclassWindows()
    {
        if (m_classes.isEmpty())
            return;
        bool wrote = false;
        for (xcb_window_t w : clientList()) {
            const auto pid = pidOf(w);
            if (!pid)
                continue;
            const auto it = m_classes.constFind(*pid);
            if (it == m_classes.cend())
                continue;
            const QByteArray name = it->toUtf8();
            const QByteArray value = name + '\0' + name + '\0';
            xcb_get_property_reply_t* r = xcb_get_property_reply(
                m_c,
                xcb_get_property(m_c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0,
                                 uint32_t(value.size() + 3) / 4 + 1),
                nullptr);
            const bool same = r && r->format == 8 &&
                              QByteArray(static_cast<const char*>(xcb_get_property_value(r)),
                                         xcb_get_property_value_length(r)) == value;
            std::free(r);
            if (same)
                continue;
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                                8, uint32_t(value.size()), value.constData());
            wrote = true;
        }
        if (wrote)
            xcb_flush(m_c);
    }

    void checkActive()
    {
        const xcb_window_t active = activeWindow();
        if (active == m_lastActive)
            return;
        m_lastActive = active;
        if (active == XCB_WINDOW_NONE)
            return;
        if (const auto pid = pidOf(active))
            emit activated(*pid);
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    int m_screen = 0;
    xcb_window_t m_timeWindow = 0;
    xcb_window_t m_lastActive = 0;
    xcb_atom_t m_activeAtom = XCB_ATOM_NONE;
    xcb_atom_t m_clientListAtom = XCB_ATOM_NONE;
    bool m_pendingRootChange = false;
    bool m_pendingClientsChange = false;
    QHash<qint64, QString> m_classes; // pid -> the class its windows are given
    QSocketNotifier* m_notifier = nullptr;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};

} // namespace

std::unique_ptr<WindowSystem> createWindowSystem()
{
    return X11WindowSystem::connect();
}

} // namespace tovali
