/*
 * Makes the platform objects and lends them out as raw pointers that are valid only while the
 * Services lives.
 */
#include "app/Services.h"

#include "platform/AppLocator.h"
#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/linux/LinuxPlatform.h"

namespace tovali {

Services::Services()
    : apps(createAppLocator()), clock(createClock()), processes(createProcessTable())
{
}

// Defaulted here because unique_ptr needs complete types to delete.
Services::~Services() = default;

Launcher::Platform Services::launcherPlatform() const
{
    return Launcher::Platform{processes.get(), apps.get(), clock.get(), nullptr, nullptr};
}

} // namespace tovali
