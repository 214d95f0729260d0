#include "platform/DesktopWindows.h"
#include "platform/linux/LinuxPlatform.h"

#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <cstring>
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

} // namespace

std::unique_ptr<DesktopWindows> createDesktopWindows()
{
    return std::make_unique<X11DesktopWindows>();
}

} // namespace tovali
