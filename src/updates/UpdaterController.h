#pragma once

#include "updates/Updater.h"

#include <QObject>

namespace tovali {

// The standard controller: owns the updater, starts it at once, and offers the check that the
// user asks for, shown in the update window from start to end. The window itself is attached by
// the program (it draws the updater's state).
class UpdaterController : public QObject {
    Q_OBJECT
public:
    UpdaterController(Updater::Bundle bundle, Updater::Platform platform, UpdaterDelegate* delegate,
                      QObject* parent = nullptr);

    Updater& updater() { return *m_updater; }
    const Updater& updater() const { return *m_updater; }
    // A check with the update window.
    void checkForUpdates();

private:
    Updater* m_updater;
};

} // namespace tovali
