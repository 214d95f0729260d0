#pragma once

// The one table of the symbols the interface draws: each named by what it means, with the
// symbolic icon (from Debian's Adwaita theme) that draws it. The build reads the icon names from
// this list to embed exactly these icons, so keep one entry per line.
#define TOVALI_SYMBOLS(X)                                                                          \
    X(Copy, "edit-copy")                                                                           \
    X(Search, "edit-find")                                                                         \
    X(Add, "list-add")                                                                             \
    X(Settings, "emblem-system")                                                                   \
    X(Back, "go-previous")                                                                         \
    X(More, "view-more-horizontal")                                                                \
    X(Sync, "view-refresh")                                                                        \
    X(Paused, "media-playback-pause")                                                              \
    X(Warning, "emblem-important")                                                                 \
    X(Windows, "focus-windows")                                                                    \
    X(Download, "go-down")                                                                         \
    X(Restart, "object-rotate-right")                                                              \
    X(Quit, "system-shutdown")                                                                     \
    X(Return, "mail-reply-sender")

namespace tovali {

enum class Symbol {
#define TOVALI_SYMBOL_ENUM(name, icon) name,
    TOVALI_SYMBOLS(TOVALI_SYMBOL_ENUM)
#undef TOVALI_SYMBOL_ENUM
};

} // namespace tovali
