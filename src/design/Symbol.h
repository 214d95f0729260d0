#pragma once

// The one table of the symbols the interface draws: each named by what it means, with the icon
// set it is taken from and the icon's name there. Adwaita's symbolic icons serve where one reads
// right; Papirus (papirus-icon-theme) fills the gaps, such as the circled symbols and the Return
// key. The build reads this list to embed exactly these icons, so keep one entry per line.
#define TOVALI_SYMBOLS(X)                                                                          \
    X(Copy, Adwaita, "edit-copy-symbolic")                                                         \
    X(Search, Adwaita, "edit-find-symbolic")                                                       \
    X(Add, Adwaita, "list-add-symbolic")                                                           \
    X(Settings, Adwaita, "emblem-system-symbolic")                                                 \
    X(Back, Adwaita, "go-previous-symbolic")                                                       \
    X(More, Adwaita, "view-more-horizontal-symbolic")                                              \
    X(Sync, Adwaita, "emblem-synchronizing-symbolic")                                              \
    X(Paused, Papirus, "state-pause")                                                              \
    X(Warning, Papirus, "state-error")                                                             \
    X(Windows, Adwaita, "focus-windows-symbolic")                                                  \
    X(Download, Papirus, "state-download")                                                         \
    X(Restart, Adwaita, "view-refresh-symbolic")                                                   \
    X(Quit, Adwaita, "system-shutdown-symbolic")                                                   \
    X(Return, Papirus, "keyboard-enter-symbolic")

namespace tovali {

enum class Symbol {
#define TOVALI_SYMBOL_ENUM(name, set, icon) name,
    TOVALI_SYMBOLS(TOVALI_SYMBOL_ENUM)
#undef TOVALI_SYMBOL_ENUM
};

} // namespace tovali
