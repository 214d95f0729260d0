#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace tovali {

// What the process table needs to know to recognise one app's instances. Beyond the processes
// Tovali started for the app, an instance is found (b) by its executable (the app's program, or one
// learnt from earlier instances) or (c) by a data folder's SingletonLock naming it, when it holds
// that folder's process singleton.
struct AppSpec {
    QString id; // the app's identity (its desktop ID)
    // The program the app's processes run, as an absolute path (a leading `env` looked through),
    // or empty when the app is not installed.
    QString program;
    // The words the app's command has of its own after the program (an app.asar path, a script),
    // field codes removed. The program may be a runtime that other software shares, so a process
    // of it is the app's only when it carries these words too, in order.
    QStringList ownWords;
    // Whether (b) may recognise an instance: not for a shared runtime named without words of its
    // own, nor for a Flatpak install.
    bool byExecutable = true;
    // Whether (c) may recognise an instance: not for a Flatpak install, whose app runs in a
    // process namespace of its own, so its locks name pids that mean nothing here.
    bool byLock = true;
    // The folder of the app's own files (its program's folder, unless that is a folder of shared
    // commands such as /usr/bin), or empty. A runtime found inside it is the app's own.
    QString ownFolder;
    // Data folders whose SingletonLock may name an instance of the app.
    QStringList lockDirs;
};

// Whether a program's file name is that of a runtime many programs share (Electron, an
// interpreter, a shell, env, flatpak): such an executable alone says nothing about which app a
// process is.
inline bool isSharedRuntimeName(const QString& fileName)
{
    static const QStringList exact{
        QStringLiteral("node"),    QStringLiteral("nodejs"), QStringLiteral("java"),
        QStringLiteral("flatpak"), QStringLiteral("env"),    QStringLiteral("sh"),
        QStringLiteral("bash"),    QStringLiteral("dash"),   QStringLiteral("zsh")};
    return fileName.startsWith(QLatin1String("electron")) ||
           fileName.startsWith(QLatin1String("python3")) || exact.contains(fileName);
}

// One running instance of an app.
struct RunningProcess {
    qint64 pid = 0;
    QStringList arguments;                // argv as the process shows it now; may be empty
    std::optional<QString> lockedDataDir; // the data folder whose process singleton it holds
    QString executable;                   // the program it runs, links resolved; may be empty
    bool operator==(const RunningProcess&) const = default;
};

// Starting a program: its resolved path, its argv (argv[0] first) and extra environment.
struct StartRequest {
    QString program;
    QStringList arguments;
    QMap<QString, QString> environment; // added to a copy of Tovali's own environment
    // The desktop's startup id for this start, handed over as DESKTOP_STARTUP_ID; an id Tovali
    // itself was started with is never passed on.
    QString startupId;
    // How the program's output is labelled in the system log.
    QString logName;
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
    // Whether the process could be an instance, judged without a scan: Tovali started it, or its
    // executable is an app's program or one learnt from the apps' instances.
    virtual bool mayBeInstance(qint64 pid, const QList<AppSpec>& apps) = 0;
    // The argument list of a process, or absent when it cannot be read.
    virtual std::optional<QStringList> arguments(qint64 pid) = 0;
    virtual bool isAlive(qint64 pid) = 0;
    // A polite request to quit (SIGTERM); false when the process is gone or not ours.
    virtual bool terminate(qint64 pid) = 0;
    // Starts a program detached, in its own session, never through a shell, with standard streams
    // of its own (input from /dev/null, output to the system log or else /dev/null).
    virtual StartResult start(const StartRequest& request) = 0;
    // Records that Tovali started pid as an instance of the app, so it is recognised whatever
    // its executable becomes.
    virtual void adopt(qint64 pid, const QString& appId) = 0;
};

} // namespace tovali
