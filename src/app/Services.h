#pragma once

#include "launcher/Launcher.h"

#include <memory>

namespace tovali {

class AppLocator;
class Clock;
class ProcessTable;

// The platform pieces that every mode of the program runs on (the tray application and the
// diagnostics), made from the Linux implementations in this one place.
struct Services {
    Services();
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // A launcher platform on these pieces, without a watcher or a window system.
    Launcher::Platform launcherPlatform() const;

    std::unique_ptr<AppLocator> apps;
    std::unique_ptr<Clock> clock;
    std::unique_ptr<ProcessTable> processes;
};

} // namespace tovali
