// Forced into every file of the model layers (core, launcher, switcher): any use of the desktop's
// libraries there, even through a header reached by its full path, stops the build. Widgets,
// D-Bus and X11 belong to the design layer and to src/platform/linux.
#pragma GCC poison QLayout QAbstractButton QDBusConnection QDBusMessage xcb_connect XOpenDisplay
