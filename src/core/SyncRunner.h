#pragma once

#include "core/SessionSync.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QThread;

namespace tovali {

// Runs session-sharing passes on a thread of their own, so that a pass over a hundred thousand
// sessions never holds up the interface. One pass is in flight at a time; what is asked for
// meanwhile is merged into one next pass (the union of the targets, or every folder when any
// request names none). A pass's outcome is published on the runner's thread in one step, after
// which the requests it served are told. The first pass loads the state file, so nothing waits
// for it while the program starts.
class SyncRunner : public QObject {
    Q_OBJECT
public:
    // What a pass covers, taken when the pass starts: the folders and the running ones.
    struct Scope {
        QList<SessionSync::Folder> folders;
        QSet<QString> running;
    };

    // The sync must outlive the runner and is not used elsewhere while the runner lives. scope is
    // asked on this thread as each pass starts; inUse (optional) from the pass's thread, just
    // before a folder would be written.
    SyncRunner(SessionSync& sessions, std::function<Scope()> scope,
               std::function<bool(const SessionSync::Folder&)> inUse = {},
               QObject* parent = nullptr);
    // Lets the pass in flight end (it leaves every file whole), then stops the thread.
    ~SyncRunner() override;

    // Asks for a pass; with targets, only those folders are written. done, when given, is called
    // on this thread once a pass that covered the request has been published.
    void request(const std::optional<QSet<QString>>& targets,
                 std::function<void()> done = {});

    // Whether a pass is in flight.
    bool busy() const { return m_busy; }

signals:
    // A pass ended and was published; copied is how many files it copied.
    void passFinished(int copied);

private:
    struct Pending {
        bool any = false;
        std::optional<QSet<QString>> targets;
        QList<std::function<void()>> done;
    };

    void startNext();
    void finish(const SessionSync::PassResult& result, const QList<std::function<void()>>& done);

    SessionSync& m_sessions;
    std::function<Scope()> m_scope;
    std::function<bool(const SessionSync::Folder&)> m_inUse;
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr; // lives on m_thread; passes run in its turns
    bool m_busy = false;
    Pending m_pending;
};

} // namespace tovali
