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

// The real process table, counting the programs started through it: first launches and the
// second starts that hand a request over to a running instance alike. Starting is synchronous,
// so a test knows right after a call whether it started anything.
class CountingProcessTable : public tovali::ProcessTable {
public:
    int starts = 0;
    // Every start's arguments, in the order Tovali asked for them.
    QList<QStringList> started;

    QList<QList<tovali::RunningProcess>> instances(const QList<tovali::AppSpec>& apps) override
    {
        return m_table->instances(apps);
    }
    bool mayBeInstance(qint64 pid, const QList<tovali::AppSpec>& apps) override
    {
        return m_table->mayBeInstance(pid, apps);
    }
    std::optional<QStringList> arguments(qint64 pid) override { return m_table->arguments(pid); }
    bool isAlive(qint64 pid) override { return m_table->isAlive(pid); }
    bool terminate(qint64 pid) override { return m_table->terminate(pid); }
    tovali::StartResult start(const tovali::StartRequest& request) override
    {
        ++starts;
        started.append(request.arguments);
        return m_table->start(request);
    }
    void adopt(qint64 pid, const QString& appId) override { m_table->adopt(pid, appId); }

private:
    std::unique_ptr<tovali::ProcessTable> m_table = tovali::createProcessTable();
};

struct LivePlatform {
    std::unique_ptr<CountingProcessTable> processes = std::make_unique<CountingProcessTable>();
    std::unique_ptr<tovali::ProcessWatcher> watcher = tovali::createProcessWatcher(*processes);
    std::unique_ptr<tovali::WindowSystem> windows = tovali::createWindowSystem();
    std::unique_ptr<tovali::Clock> clock = tovali::createClock();

    tovali::Launcher::Platform platform() const
    {
        return {processes.get(), &TestEnv::apps(), clock.get(), watcher.get(), windows.get()};
    }
};
