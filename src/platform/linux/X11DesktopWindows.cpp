#include "platform/DesktopWindows.h"
#include "platform/linux/LinuxPlatform.h"

#include <QGuiApplication>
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

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

class X11DesktopWindows final : public DesktopWindows {
public:
    bool compositing() const override;
    void showOnAllDesktops(QWindow* window) override;
    void setInputRegion(QWindow* window, const QRegion& region) override;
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

} // namespace

std::unique_ptr<DesktopWindows> createDesktopWindows()
{
    return std::make_unique<X11DesktopWindows>();
}

} // namespace tovali
