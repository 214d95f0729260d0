#pragma once

#include <QtGlobal>

#include <optional>
#include <xcb/xcb.h>

namespace tovali {

// A connection of our own to the X server named by DISPLAY, with the default screen's root.
struct XcbConnection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    int screen = 0; // the number of the default screen, whose root this is

    static std::optional<XcbConnection> open()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return std::nullopt;
        int screen = 0;
        xcb_connection_t* c = xcb_connect(nullptr, &screen);
        if (!c || xcb_connection_has_error(c)) {
            if (c)
                xcb_disconnect(c);
            return std::nullopt;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
        for (int i = 0; i < screen && it.rem; ++i)
            xcb_screen_next(&it);
        return XcbConnection{c, it.data->root, screen};
    }
};

} // namespace tovali
