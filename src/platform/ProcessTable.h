#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tovali {

// What the process table needs to know to recognise one app's instances.
struct AppSpec {
    QString id;      // the app's identity (its bundle identifier)
    QString program; // the app's program as installed (absolute path), or empty
    // Data folders whose SingletonLock may name an instance of the app.
    QStringList lockDirs;
};

// One running instance of an app.
struct RunningProcess {
    qint64 pid = 0;
    QStringList arguments;                // argv as the process shows it now; may be empty
    std::optional<QString> lockedDataDir; // the data folder whose SingletonLock names it
    bool operator==(const RunningProcess&) const = default;
};

// Starting a program: its resolved path, its argv (argv[0] first) and extra environment.
struct StartRequest {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment; // added to a copy of Tovali's own environment
};

struct StartResult {
    qint64 pid = 0;
    QString error; // the error's text when the program could not be started
    bool ok() const { return error.isEmpty() && pid > 0; }
};

// The user's processes. Instances are told apart from helpers: helpers carry a "--type="
// argument, and a process whose parent is an instance of the same app is never one.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    // One scan of the running processes: for each app, its live instances in pid order.
    virtual QList<QList<RunningProcess>> instances(const QList<AppSpec>& apps) = 0;
    // The argument list of a process, or absent when it cannot be read.
    virtual std::optional<QStringList> arguments(qint64 pid) = 0;
    virtual bool isAlive(qint64 pid) = 0;
    // A polite request to quit (SIGTERM); false when the process is gone or not ours.
    virtual bool terminate(qint64 pid) = 0;
    // Starts a program detached, in its own session, never through a shell.
    virtual StartResult start(const StartRequest& request) = 0;
    // Records that Tovali started pid as an instance of the app, so it is recognised whatever
    // its executable becomes.
    virtual void adopt(qint64 pid, const QString& appId) = 0;
};

} // namespace tovali
