#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tovali {

// The process singleton that Chromium and Electron keep in every data folder in use: a
// SingletonLock link naming "<host>-<pid>", a SingletonCookie, and a SingletonSocket link to a
// listening Unix socket in a private folder, which only the process holding the folder has open.
// A lock alone proves nothing: locks outlive crashes, pids are reused, and any program (a log
// viewer, a backup, sqlite3) may have a file of the folder open. The process a lock names holds
// the singleton only when its descriptors include the socket the folder's SingletonSocket points
// at, found by its inode in /proc/net/unix.
//
// Proofs are kept from one scan to the next: a process that still has the same socket open, named
// by the same lock and link, still holds the singleton, so /proc/net/unix (which can be large) is
// read only when a lock names a process that has not been proven yet, and then once per scan.
class ProcessSingletons {
public:
    // The singleton links of one data folder.
    struct Lock {
        QString dir;
        qint64 pid = 0;        // the process the lock names
        QByteArray socketPath; // where SingletonSocket points; empty when it cannot be matched
    };

    // Reads the folder's links; absent when its lock names no process on this host.
    static std::optional<Lock> read(const QString& dir, const QByteArray& host);
    // Whether the folder's lock names a live process on this host: a quick look, without proof,
    // that errs on the side of in use. Safe from any thread.
    static bool mayBeHeld(const QString& dir);

    // Starts a scan. procFd is an open /proc folder, kept open by the caller until endScan();
    // socketPaths are those of every lock the scan may prove.
    void beginScan(int procFd, QList<QByteArray> socketPaths);
    // Whether the process the lock names, its /proc entry open as pidFd, holds the singleton.
    bool holds(int pidFd, const Lock& lock);
    // Ends the scan; only the proofs it made or confirmed are kept.
    void endScan();

private:
    struct Proof {
        qint64 pid = 0;
        QByteArray socketPath;
        quint64 inode = 0;
    };

    int m_procFd = -1;
    QList<QByteArray> m_socketPaths;
    // path -> inodes of the listening sockets bound to it, read at most once per scan
    std::optional<QHash<QByteArray, QList<quint64>>> m_listening;
    QHash<QString, Proof> m_proofs; // data folder -> proof, from the last scan
    QHash<QString, Proof> m_next;   // made or confirmed by this scan
};

// The listening Unix sockets bound to the paths, as /proc/net/unix lists them (read relative to
// procFd): path -> inodes. The file is read in pieces up to a limit; when it is longer, or cannot
// be read, nothing is listed. An entry whose inode the file lists more than once is left out: the
// kernel lists each socket once, so the other line was made up inside a socket's path that holds a
// line break.
QHash<QByteArray, QList<quint64>> listeningUnixSockets(int procFd, const QList<QByteArray>& paths);

// The inodes of the sockets a process has open, from its descriptors ("socket:[N]"); pidFd is its
// /proc entry.
QList<quint64> openSocketInodes(int pidFd);
// Whether the process has the socket open; stops looking once it is found.
bool hasOpenSocket(int pidFd, quint64 inode);

} // namespace tovali
