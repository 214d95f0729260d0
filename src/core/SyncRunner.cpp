/*
 * Folds requests into one pending record, which startNext() swaps out and posts as a queued call
 * to a worker object on a low-priority thread. The result returns as a queued call to finish(),
 * which publishes it, runs the callbacks and looks for more work. The pass itself touches neither
 * m_busy nor m_pending, so they need no lock while request() is called on the runner's thread.
 */
#include "core/SyncRunner.h"

#include <QPointer>
#include <QThread>

namespace tovali {

SyncRunner::SyncRunner(SessionSync& sessions, std::function<Scope()> scope,
                       std::function<bool(const SessionSync::Folder&)> inUse, QObject* parent)
    : QObject(parent), m_sessions(sessions), m_scope(std::move(scope)), m_inUse(std::move(inUse)),
      m_thread(new QThread(this)), m_worker(new QObject)
{
    m_thread->setObjectName(QStringLiteral("tovali-sync"));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start(QThread::LowPriority);
}

SyncRunner::~SyncRunner()
{
    // A pass in flight finishes (its outcome is no longer published); no new one starts.
    m_pending = {};
    // quit() takes effect only once the running pass returns to the event loop, so wait() can
    // block for the rest of that pass.
    m_thread->quit();
    m_thread->wait();
}

void SyncRunner::request(const std::optional<QSet<QString>>& targets, std::function<void()> done)
{
    // Absent targets mean every folder, and that wins: {a} then {b} gives {a, b}, a request
    // without targets clears the set, and a later {c} leaves it cleared.
    if (!m_pending.any)
        m_pending.targets = targets;
    else if (!targets)
        m_pending.targets.reset();
    else if (m_pending.targets)
        m_pending.targets->unite(*targets);
    m_pending.any = true;
    if (done)
        m_pending.done.append(std::move(done));
    if (!m_busy)
        startNext();
}

void SyncRunner::startNext()
{
    if (!m_pending.any)
        return;
    const Pending pending = std::exchange(m_pending, {});
    const Scope scope = m_scope();
    m_busy = true;
    QPointer<SyncRunner> self(this);
    SessionSync* sessions = &m_sessions;
    const auto inUse = m_inUse;
    QMetaObject::invokeMethod(
        m_worker,
        [self, sessions, scope, targets = pending.targets, done = pending.done, inUse] {
            const SessionSync::PassResult result =
                sessions->runPass(scope.folders, scope.running, targets, inUse);
            // Published on the runner's thread, unless the runner has gone meanwhile.
            QMetaObject::invokeMethod(
                self.data(),
                [self, result, done] {
                    if (self)
                        self->finish(result, done);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void SyncRunner::finish(const SessionSync::PassResult& result,
                        const QList<std::function<void()>>& done)
{
    m_busy = false;
    // Published before the callbacks run, so they read this pass's outcome.
    m_sessions.publish(result);
    emit passFinished(result.copied);
    for (const auto& callback : done)
        callback();
    startNext();
}

} // namespace tovali
