#pragma once

#include <QObject>

#include <memory>
#include <optional>

namespace tovali {

// The desktop's windows: which application is in front, and bringing one to the front.
class WindowSystem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    enum class Activation {
        activated,   // its windows were asked to come to the front
        noWindows,   // it has no window to activate
        unsupported, // this desktop does not let us activate another client's windows
    };

    // The process whose window is active now, if any.
    virtual std::optional<qint64> frontmostPid() = 0;
    // Brings every window of the process to the front, minimised ones restored, main one last.
    virtual Activation activate(qint64 pid) = 0;

signals:
    // A window of the process became the active one.
    void activated(qint64 pid);
};

} // namespace tovali
