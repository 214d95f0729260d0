#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>

#include <memory>

namespace tovali {

// System-wide key combinations, in Qt's words. A key names the physical key that types it on
// some level of the current layout, so Qt::Key_1 is the first key of the digit row whatever that
// key types unshifted (on a French layout, "&"); Qt::ControlModifier, AltModifier, ShiftModifier
// and MetaModifier (the Super or logo key) are the modifiers.
class HotKeyBackend : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Takes the combination for the identifier; false when the desktop refuses it (another
    // client holds it, or no key of the layout types it), in which case nothing stays taken. A
    // desktop that answers later (it may ask the user) keeps the combination pending and reports
    // a refusal through refused(). description says what the combination does, for a desktop
    // that shows the user its shortcuts.
    virtual bool grab(quint32 id, QKeyCombination keys, const QString& description) = 0;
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
