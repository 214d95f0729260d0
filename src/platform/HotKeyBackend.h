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

    // When the last reported press happened, in the desktop's own clock (the X server's
    // milliseconds); 0 when the desktop does not say. A window opened in answer to the press
    // shows this time to the window manager, which then lets it take the focus.
    quint32 lastPressTime() const { return m_lastPressTime; }

protected:
    // Called by a backend just before it reports a press.
    void notePressTime(quint32 time) { m_lastPressTime = time; }

signals:
    // A registered combination was pressed. May be emitted from the native event dispatch.
    void pressed(quint32 id);

private:
    quint32 m_lastPressTime = 0;
};

} // namespace tovali
