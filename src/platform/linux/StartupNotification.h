#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <xcb/xcb.h>

// The launcher's side of the freedesktop startup-notification protocol on X11. Before starting
// an app, the launcher broadcasts "new:" with a startup id and hands the id to the app in
// DESKTOP_STARTUP_ID; the app's toolkit puts the id on its first window (_NET_STARTUP_ID) and
// broadcasts "remove:" once that window is shown. Window managers with focus-stealing prevention
// (KWin, Mutter) read the user's action time from the "_TIME<timestamp>" end of the id and let
// the window take the focus when nothing newer happened since. A start that fails is withdrawn
// with "remove:" by the launcher itself.
namespace tovali::StartupNotification {

// One key and its value, in the order they are written.
using Fields = QList<QPair<QByteArray, QString>>;

// A startup id unique to this launch: "<launcher>-<pid>-<host>-<bin>-<sequence>_TIME<time>",
// the form the desktop's own launchers use, so window managers find the time where they look.
QString makeId(const QString& bin, quint32 userTime);

// The message text: the type ("new", "remove"), a colon, then KEY="value" pairs separated by
// spaces. Values are quoted, with '"' and '\' escaped by a backslash, so spaces and quotes in a
// name survive the receiver's parsing.
QByteArray message(const char* type, const Fields& fields);

// Broadcasts one message to the root window as the protocol's series of client messages: format
// 8, 20 bytes each, _NET_STARTUP_INFO_BEGIN for the first and _NET_STARTUP_INFO for the rest, the
// text ending in a nul byte, all naming one window of ours that exists only to tell this message
// apart from others sent at the same time. Flushes; sends no reply-bearing request.
void broadcast(xcb_connection_t* c, xcb_window_t root, xcb_atom_t beginType, xcb_atom_t moreType,
               const QByteArray& text);

} // namespace tovali::StartupNotification
