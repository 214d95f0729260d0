/*
 * In-memory versions of four platform interfaces. Time stands still until a test calls advance,
 * which runs the queued tasks and delivers posted Qt events around them. The process table answers
 * scans from lists the test fills, records what it was asked to start or end, and stamps starts
 * with the clock's time when one is attached. The watcher and the windows record requests, and the
 * windows can also emit an activation on demand.
 */
#pragma once

// Deterministic stand-ins for the process table, the clock, the watcher and the windows, so the
// launcher's timing rules can be tested without waiting.
#include "platform/Clock.h"
#include "platform/ProcessTable.h"
#include "platform/ProcessWatcher.h"
#include "platform/WindowSystem.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <map>

class FakeClock final : public tovali::Clock {
public:
    qint64 nowMs() const override { return m_now; }
    void after(qint64 ms, QObject* context, std::function<void()> f) override
    {
        // The running number in the key keeps tasks due at the same moment in the order they were
        // queued: two calls of after(50) at 1000000 get the keys {1000050, 0} and {1000050, 1}.
        m_queue.emplace(std::make_pair(m_now + ms, m_seq++),
                        Task{QPointer<QObject>(context), std::move(f)});
    }
    // Moves time forward, running every task that falls due on the way, in order.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        // Events posted earlier go out first, as their handlers may queue tasks that fall due
        // within this same step.
        QCoreApplication::processEvents();
        while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
            // The task leaves the map before it runs, so it may call after() itself. Time stands
            // at its due moment rather than at target, so a new delay counts from there, and what
            // it queues up to target still runs in this call.
            auto node = m_queue.extract(m_queue.begin());
            m_now = node.key().first;
            // The pointer turns null when the context object is destroyed, and its task is then
            // dropped.
            if (node.mapped().context)
                node.mapped().f();
            QCoreApplication::processEvents();
        }
        m_now = target;
        QCoreApplication::processEvents();
    }

private:
    struct Task {
        QPointer<QObject> context;
        std::function<void()> f;
    };
    qint64 m_now = 1'000'000;
    qint64 m_seq = 0;
    std::map<std::pair<qint64, qint64>, Task> m_queue;
};

class FakeProcessTable final : public tovali::ProcessTable {
public:
    QHash<QString, QList<tovali::RunningProcess>> byApp; // app id -> instances
    QSet<qint64> ignoresTerm;
    QList<qint64> terminated;
    QList<tovali::StartRequest> started;
    QList<qint64> startedAt; // clock time of each start
    QString startError;
    bool silentStart = false; // start reports neither a pid nor an error
    qint64 nextPid = 5000;
    FakeClock* clock = nullptr;
    int scans = 0;
    QSet<qint64> possible; // runs an app's executable, though no scan has listed it

    void add(const QString& appId, qint64 pid, QStringList args)
    {
        byApp[appId].append({pid, std::move(args), std::nullopt, {}});
    }

    // Gives one list for each app asked about, in the same order, empty for an app without
    // entries, so callers can match them by position.
    QList<QList<tovali::RunningProcess>> instances(const QList<tovali::AppSpec>& apps) override
    {
        ++scans;
        QList<QList<tovali::RunningProcess>> out;
        for (const auto& app : apps)
            out.append(byApp.value(app.id));
        return out;
    }
    bool mayBeInstance(qint64 pid, const QList<tovali::AppSpec>&) override
    {
        return possible.contains(pid);
    }
    std::optional<QStringList> arguments(qint64) override { return std::nullopt; }
    bool isAlive(qint64 pid) override
    {
        for (const auto& list : byApp) {
            for (const auto& p : list) {
                if (p.pid == pid)
                    return true;
            }
        }
        return false;
    }
    // Returns true even for a process that ignores the request or was never listed; isAlive tells
    // whether it is gone.
    bool terminate(qint64 pid) override
    {
        terminated.append(pid);
        if (ignoresTerm.contains(pid))
            return true;
        for (auto& list : byApp)
            list.erase(
                std::remove_if(list.begin(), list.end(),
                               [&](const tovali::RunningProcess& p) { return p.pid == pid; }),
                list.end());
        return true;
    }
    // The request is recorded before the outcome is chosen, so failed starts count too, and
    // startError wins over silentStart. The first success gives 5000, the next 5001. The new pid
    // is not put into byApp: isAlive stays false for it until the test calls add.
    tovali::StartResult start(const tovali::StartRequest& request) override
    {
        started.append(request);
        startedAt.append(clock ? clock->nowMs() : 0);
        if (!startError.isEmpty())
            return {0, startError};
        if (silentStart)
            return {0, {}};
        return {nextPid++, {}};
    }
    void adopt(qint64, const QString&) override {}
};

class FakeWatcher final : public tovali::ProcessWatcher {
public:
    QSet<qint64> watched;
    void watch(qint64 pid, const QString&) override { watched.insert(pid); }
    void setApps(std::function<QList<tovali::AppSpec>()>) override {}
};

class FakeWindows final : public tovali::WindowSystem {
public:
    QList<StartupInfo> announced;
    QStringList cancelled;
    QString announceStartup(const StartupInfo& info) override
    {
        announced.append(info);
        // The count is taken after the append, so the first id begins with "id1".
        return QStringLiteral("id%1_TIME%2").arg(announced.size()).arg(info.userTime);
    }
    void cancelStartup(const QString& id) override { cancelled.append(id); }
    std::optional<qint64> front;
    Activation answer = Activation::activated;
    QList<qint64> activatedPids;
    std::optional<qint64> frontmostPid() override { return front; }
    // Leaves front as it is and emits nothing; a test sets front or calls bringToFront for that.
    Activation activate(qint64 pid) override
    {
        activatedPids.append(pid);
        return answer;
    }
    void bringToFront(qint64 pid) { emit activated(pid); }
};
