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
    // client holds it), in which case nothing stays taken. A desktop that answers later (it may
    // ask the user) keeps the combination pending and reports a refusal through refused().
    virtual bool grab(quint32 id, quint32 keyCode, quint32 modifiers) = 0;
    // Gives the identifier's combination back.
    virtual void release(quint32 id) = 0;

signals:
    // A registered combination was pressed: once per press, however long the keys are held.
    // time is the desktop's timestamp of the press, 0 when it gives none. May be emitted from the
    // native event dispatch.
    void pressed(quint32 id, quint32 time);
    // The desktop refused a combination that grab() had taken as pending; it is no longer held.
    void refused(quint32 id);
};

} // namespace tovali
