#pragma once

#include <QHash>
#include <QObject>
#include <QString>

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

    // What the desktop is told about an app that is about to start.
    struct StartupInfo {
        QString name; // the app's name as its desktop entry gives it
        QString bin;  // the file name of the program started
        QString icon; // the entry's icon, or empty
        // The desktop's timestamp of the key press or click that asked for the start; 0 when none
        // did, and the desktop's current time stands for it.
        quint32 userTime = 0;
    };

    // Announces a start, so that the new app's first window may take the focus on desktops that
    // prevent focus stealing, and returns the id to hand to the app (DESKTOP_STARTUP_ID). Empty
    // where the desktop offers no such means.
    virtual QString announceStartup(const StartupInfo& info)
    {
        Q_UNUSED(info);
        return {};
    }
    // Withdraws the announcement of a start that failed.
    virtual void cancelStartup(const QString& id) { Q_UNUSED(id); }

    // Gives every window of each process the window class named for it (as both the instance
    // and the class name of WM_CLASS), the windows there now and every one that appears later,
    // until the next call. Windows of processes not named are left alone. A desktop that offers
    // no such means ignores it.
    virtual void setWindowClasses(const QHash<qint64, QString>& classByPid)
    {
        Q_UNUSED(classByPid);
    }

    // The process whose window is active now, if any.
    virtual std::optional<qint64> frontmostPid() = 0;
    // Brings every window of the process to the front, minimised ones restored, main one last.
    virtual Activation activate(qint64 pid) = 0;

signals:
    // A window of the process became the active one.
    void activated(qint64 pid);
};

} // namespace tovali
