#pragma once

#include <QObject>

#include <memory>

namespace tovali {

// System-wide key combinations. Key codes and modifiers are the X11 ones: key codes of the
// physical keys (digits 1 to 9 are 10 to 18, Space is 65), modifiers as X masks (Control 4,
// Alt/Mod1 8).
class HotKeyBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Takes the combination for the identifier; false when the desktop refuses it (another
    // client holds it), in which case nothing stays taken.
    virtual bool grab(quint32 id, quint32 keyCode, quint32 modifiers) = 0;
    // Gives the identifier's combination back.
    virtual void release(quint32 id) = 0;

signals:
    // A registered combination was pressed. May be emitted from the native event dispatch.
    void pressed(quint32 id);
};

// Key grabs on the X11 root window; nullptr without an X server.
std::unique_ptr<HotKeyBackend> createX11HotKeyBackend();

// The xdg-desktop-portal GlobalShortcuts interface on the session bus, for Wayland sessions.
// Combinations are accepted while the portal is missing and bound once it appears; until then a
// log line tells how to bind "tovali --show switcher" by hand. nullptr without a session bus.
std::unique_ptr<HotKeyBackend> createPortalHotKeyBackend();

// The desktop's own: the portal in a Wayland session, X11 grabs elsewhere; nullptr when neither
// can serve.
std::unique_ptr<HotKeyBackend> createHotKeyBackend();

} // namespace tovali
