#pragma once

// The desktop's own implementations, made the way the application makes them, for tests that
// drive a model against real processes and a real X server.
#include "TestEnv.h"

#include "launcher/Launcher.h"
#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/ProcessWatcher.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"

#include <memory>

struct LivePlatform {
    std::unique_ptr<tovali::ProcessTable> processes = tovali::createProcessTable();
    std::unique_ptr<tovali::ProcessWatcher> watcher = tovali::createProcessWatcher(*processes);
    std::unique_ptr<tovali::WindowSystem> windows = tovali::createWindowSystem();
    std::unique_ptr<tovali::Clock> clock = tovali::createClock();

    tovali::Launcher::Platform platform() const
    {
        return {processes.get(), &TestEnv::apps(), clock.get(), watcher.get(), windows.get()};
    }
};
