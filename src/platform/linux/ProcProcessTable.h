#pragma once

#include "core/Fd.h"
#include "platform/ProcessTable.h"
#include "platform/linux/ProcessSingletons.h"

#include <QHash>
#include <QSet>

namespace tovali {

// The process table read from /proc. A process of the current user is an instance of an app when
// it is no helper and (a) Tovali started it for the app, (b) its executable is the app's program
// or one an instance of the app was seen running, and it carries the app's own words, or (c) a
// data folder's SingletonLock on this host names it and it holds that folder's process singleton
// (the listening socket the folder's SingletonSocket points at). Executables are learnt only from
// the holders of a singleton.
class ProcProcessTable final : public ProcessTable {
public:
    explicit ProcProcessTable(QString procRoot = QStringLiteral("/proc"));
    ~ProcProcessTable() override;
    ProcProcessTable(const ProcProcessTable&) = delete;
    ProcProcessTable& operator=(const ProcProcessTable&) = delete;

    QList<QList<RunningProcess>> instances(const QList<AppSpec>& apps) override;
    bool mayBeInstance(qint64 pid, const QList<AppSpec>& apps) override;
    std::optional<QStringList> arguments(qint64 pid) override;
    bool isAlive(qint64 pid) override;
    bool terminate(qint64 pid) override;
    StartResult start(const StartRequest& request) override;
    void adopt(qint64 pid, const QString& appId) override;

private:
    struct Scan;

    // The /proc folder of one process, looked up by its number.
    Fd openProcess(qint64 pid) const;
    // The program with every symbolic link resolved, as /proc shows executables; remembered
    // from one scan to the next.
    QByteArray resolvedProgram(const QString& program);
    // Whether every process passed over before may still be passed over: none of the programs
    // has been started (or replaced) since the last scan. Watches each program for that.
    bool programsUntouched(const QSet<QByteArray>& programs);

    // What a scan learnt about a process that was no instance, enough to pass it over on later
    // scans without reading its files again. A process keeps its pid and start time across an
    // exec, so an exec into an app's program is caught by watching the programs, not here.
    struct Known {
        quint64 inode = 0; // of its /proc entry (0: looked up by number); new for a reused pid
        QByteArray exe;    // empty when it cannot be read (another user's, a kernel thread)
        bool ours = false;
    };

    QString m_procRoot;
    QHash<QString, QByteArray> m_resolvedPrograms;
    QHash<qint64, QString> m_adopted; // pid -> app id
    // app id -> executables its instances ran, learnt only from processes that held the process
    // singleton of one of the app's data folders, and never a shared runtime
    QHash<QString, QSet<QByteArray>> m_seenExes;
    QHash<qint64, Known> m_known;   // pid -> what the last scan learnt about it
    qint64 m_lastPid = 0;           // the pid handed out last, as the last scan saw it
    bool m_incomplete = false;      // a process of the last scan could not be read
    int m_scansUnlisted = 0;        // scans since /proc was last listed whole
    Fd m_programWatch;              // inotify, on the programs an instance may run
    QSet<QByteArray> m_watched;     // the programs watched through it
    ProcessSingletons m_singletons; // which lock holders hold their folder's singleton
};

} // namespace tovali
