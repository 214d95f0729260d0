#include "platform/DesktopWindows.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/XcbConnection.h"

#include <QGuiApplication>
#include <QHash>
#include <QRegion>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace tovali {

namespace {

xcb_connection_t* connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Atoms live as long as the server, so each name is asked for once: every round trip counts while
// a window is on its way to the screen.
xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    static QHash<QByteArray, xcb_atom_t> known; // main thread only
    const QByteArray key(name);
    if (const auto it = known.constFind(key); it != known.cend())
        return *it;
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(key.size()), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    if (a != XCB_ATOM_NONE)
        known.insert(key, a);
    return a;
}

xcb_get_property_cookie_t askWindowProperty(xcb_connection_t* c, xcb_window_t w,
                                            xcb_atom_t property)
{
    return xcb_get_property(c, 0, w, property, XCB_ATOM_WINDOW, 0, 1);
}

xcb_window_t windowProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, cookie, nullptr);
    xcb_window_t value = XCB_WINDOW_NONE;
    if (r && r->type == XCB_ATOM_WINDOW && r->format == 32 && xcb_get_property_value_length(r) >= 4)
        value = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
    std::free(r);
    return value;
}

// Reads the X server's clock: a property change on a window of our own comes back as an event
// carrying the server's time. A connection of its own, so Qt's event reader never sees the event.
class ServerClock {
public:
    ~ServerClock()
    {
        if (m_x)
            xcb_disconnect(m_x->connection);
    }

    // The server's time now; 0 (CurrentTime) when it cannot be read.
    xcb_timestamp_t now()
    {
        if (!m_x) {
            m_x = XcbConnection::open();
            if (!m_x)
                return XCB_CURRENT_TIME;
            xcb_connection_t* c = m_x->connection;
            m_window = xcb_generate_id(c);
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_x->root, -1, -1, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                              &mask);
            m_property = atom(c, "_TOVALI_SERVER_TIME");
        }
        xcb_connection_t* c = m_x->connection;
        if (xcb_connection_has_error(c))
            return XCB_CURRENT_TIME;
        // Appending nothing changes nothing but still reports a change, stamped by the server.
        xcb_change_property(c, XCB_PROP_MODE_APPEND, m_window, m_property, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_flush(c);
        while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) {
            const bool found = (ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const xcb_timestamp_t time =
                found ? reinterpret_cast<xcb_property_notify_event_t*>(ev)->time : 0;
            std::free(ev);
            if (found)
                return time;
        }
        return XCB_CURRENT_TIME; // the connection broke
    }

private:
    std::optional<XcbConnection> m_x;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
};

class X11DesktopWindows final : public DesktopWindows {
public:
    bool compositing() const override;
    void showOnAllDesktops(QWindow* window) override;
    void setInputRegion(QWindow* window, const QRegion& region) override;
    void setShadowMargins(QWindow* window, const QMargins& margins) override;
    void activateOwnWindow(QWindow* window, quint32 userTime) override;

private:
    ServerClock m_clock;
};

bool X11DesktopWindows::compositing() const
{
    xcb_connection_t* c = connection();
    if (!c)
        return QGuiApplication::platformName() != QLatin1String("xcb"); // Wayland always composites
    const QByteArray name = "_NET_WM_CM_S0";
    xcb_get_selection_owner_reply_t* r = xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, atom(c, name.constData())), nullptr);
    const bool owned = r && r->owner != XCB_WINDOW_NONE;
    std::free(r);
    return owned;
}

void X11DesktopWindows::showOnAllDesktops(QWindow* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return;
    const xcb_window_t w = xcb_window_t(window->winId());
    // 0xFFFFFFFF is "all desktops" in the window-manager rules.
    const uint32_t all = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
                        32, 1, &all);
    const xcb_atom_t states[] = {
        atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_SKIP_TASKBAR"),
        atom(c, "_NET_WM_STATE_SKIP_PAGER"), atom(c, "_NET_WM_STATE_ABOVE")};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4,
                        states);
    xcb_flush(c);
}

void X11DesktopWindows::setInputRegion(QWindow* window, const QRegion& region)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present)
        return;
    // The X window is in device pixels; a rectangle keeps every device pixel it touches.
    const qreal scale = window->devicePixelRatio();
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : region) {
        const int left = int(std::floor(r.left() * scale));
        const int top = int(std::floor(r.top() * scale));
        const int right = int(std::ceil((r.left() + r.width()) * scale));
        const int bottom = int(std::ceil((r.top() + r.height()) * scale));
        rects.push_back(
            {int16_t(left), int16_t(top), uint16_t(right - left), uint16_t(bottom - top)});
    }
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         xcb_window_t(window->winId()), 0, 0, uint32_t(rects.size()), rects.data());
    xcb_flush(c);
}

void X11DesktopWindows::setShadowMargins(QWindow* window, const QMargins& margins)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !window->handle())
        return;
    const xcb_window_t w = xcb_window_t(window->winId());
    const xcb_atom_t extents = atom(c, "_GTK_FRAME_EXTENTS");
    if (margins.isNull()) {
        xcb_delete_property(c, w, extents);
    } else {
        // The extents a client draws around its window itself, as GTK names them: KWin and
        // Mutter then place and constrain the window by what is inside them. In device pixels,
        // left, right, top, bottom.
        const qreal scale = window->devicePixelRatio();
        const auto device = [scale](int v) { return uint32_t(std::lround(v * scale)); };
        const uint32_t values[] = {device(margins.left()), device(margins.right()),
                                   device(margins.top()), device(margins.bottom())};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, extents, XCB_ATOM_CARDINAL, 32, 4, values);
    }
    xcb_flush(c);
}

void X11DesktopWindows::activateOwnWindow(QWindow* window, quint32 userTime)
{
    if (!window)
        return;
    xcb_connection_t* c = connection();
    if (!c) {
        window->requestActivate();
        return;
    }
    const xcb_window_t w = xcb_window_t(window->winId());
    const xcb_timestamp_t time = userTime ? userTime : m_clock.now();

    // Asked together, answered in one round trip: where the window manager reads the window's
    // user time from (Qt keeps a separate window for it), and the window's root.
    const xcb_get_property_cookie_t timeWindowCookie =
        askWindowProperty(c, w, atom(c, "_NET_WM_USER_TIME_WINDOW"));
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c, w);
    xcb_window_t timeWindow = windowProperty(c, timeWindowCookie);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryCookie, nullptr);
    const xcb_window_t screenRoot = geometry ? geometry->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(geometry);
    if (screenRoot == XCB_WINDOW_NONE)
        return;

    // The window's user time is the user action it answers. A time of 0 there would mean "never
    // focus on showing", so an unreadable clock writes none.
    if (time != XCB_CURRENT_TIME) {
        if (timeWindow == XCB_WINDOW_NONE)
            timeWindow = w;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, timeWindow, atom(c, "_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL, 32, 1, &time);
    }

    const xcb_window_t manager =
        windowProperty(c, askWindowProperty(c, screenRoot, atom(c, "_NET_SUPPORTING_WM_CHECK")));
    if (manager == XCB_WINDOW_NONE) {
        // No window manager: the focus is ours to set, once the window is viewable.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, time);
        xcb_flush(c);
        return;
    }
    // Asked as a pager or task bar would (source indication 2): the user asked for this window,
    // and the time proves it is the latest thing they asked for. KWin and Mutter let such a
    // request through their focus-stealing prevention; an application's own request (1) with an
    // older time would only make the window ask for attention.
    xcb_client_message_event_t ev = {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = w;
    ev.type = atom(c, "_NET_ACTIVE_WINDOW");
    ev.data.data32[0] = 2;
    ev.data.data32[1] = time;
    ev.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(c, 0, screenRoot,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
}

} // namespace

std::unique_ptr<DesktopWindows> createDesktopWindows()
{
    return std::make_unique<X11DesktopWindows>();
}

} // namespace tovali
