#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace tovali {

// The switcher's key as a shortcut of the desktop's own, which runs "tovali --show switcher":
// for desktops where Tovali cannot take the key itself and the desktop offers no portal for it
// (GNOME on Wayland before its global-shortcuts portal).
class DesktopShortcut : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether the shortcut is offered here: the desktop keeps such shortcuts and no portal takes
    // the key for Tovali. May become true after a while (the portal is asked without waiting).
    virtual bool isOffered() const = 0;
    // Whether the desktop has the shortcut already.
    virtual bool isSetUp() const = 0;
    // Adds the shortcut to the desktop's own, beside the user's, never twice. The error's text
    // when it could not.
    virtual std::optional<QString> setUp() = 0;

signals:
    void offeredChanged();
};

} // namespace tovali
