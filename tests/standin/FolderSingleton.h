#pragma once

// A data folder's process singleton, kept as Chromium keeps it:
//   SingletonLock    a link to "<hostname>-<pid>", made by one exclusive symlink(), which fails
//                    while another process holds it; a live holder's lock is never removed
//   SingletonCookie  a link to a random cookie, which the socket's private folder holds too, so a
//                    second start can tell that a socket belongs to this folder
//   SingletonSocket  a link to a listening Unix socket in a private folder (mode 0700) of
//                    $XDG_RUNTIME_DIR, else of the temporary folder
// Every other change to these links (replacing a stale lock, publishing the socket, tidying at
// the end) is made under an flock on the folder, so two processes never remove each other's.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

class FolderSingleton {
public:
    enum class Outcome {
        Owner,      // this process holds the folder
        HandedOver, // the holder got the message; this process should end
        InUse,      // another process holds the folder and never answered
    };

    explicit FolderSingleton(const QString& dataDir)
        : m_dir(dataDir), m_lock(dataDir + "/SingletonLock"),
          m_socketLink(dataDir + "/SingletonSocket"), m_cookieLink(dataDir + "/SingletonCookie")
    {
        m_dirFd =
            ::open(QFile::encodeName(dataDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~FolderSingleton()
    {
        if (m_dirFd >= 0)
            ::close(m_dirFd);
    }
    FolderSingleton(const FolderSingleton&) = delete;
    FolderSingleton& operator=(const FolderSingleton&) = delete;

    // Takes the lock, or hands the message to the process that holds it. A holder that is still
    // setting up is waited for: its socket link appearing, or its end, wakes this process (the
    // folder is watched with inotify, the holder through a pidfd), up to the deadline.
    Outcome takeOrHandOver(const QByteArray& message, std::chrono::milliseconds patience)
    {
        if (m_dirFd < 0)
            return fail("cannot open the folder");
        const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch < 0 || ::inotify_add_watch(watch, QFile::encodeName(m_dir).constData(),
                                             IN_CREATE | IN_MOVED_TO | IN_DELETE) < 0) {
            if (watch >= 0)
                ::close(watch);
            return fail("cannot watch the folder");
        }
        const auto deadline = std::chrono::steady_clock::now() + patience;
        const QByteArray me = ownLock();
        for (;;) {
            if (::symlink(me.constData(), QFile::encodeName(m_lock).constData()) == 0) {
                ::close(watch);
                return Outcome::Owner;
            }
            if (errno != EEXIST) {
                ::close(watch);
                return fail("cannot make the lock");
            }
            const QByteArray lock = linkTarget(m_lock);
            const pid_t holder = liveHolder(lock);
            if (holder < 0) {
                ::close(watch);
                return fail("is locked by another computer");
            }
            if (holder == 0) {
                if (removeStaleLock(lock))
                    continue;
                ::close(watch);
                return fail("cannot remove a stale lock");
            }
            if (handOver(message)) {
                ::close(watch);
                return Outcome::HandedOver;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !waitForChange(watch, holder, int(left.count()))) {
                ::close(watch);
                return fail("is held by process " + QByteArray::number(holder) +
                            ", which does not answer");
            }
        }
    }

    // Owner: the path to listen on, in a private folder made for it; empty on failure.
    QString privateSocketPath()
    {
        QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (base.isEmpty() || !QFileInfo(base).isDir())
            base = QDir::tempPath();
        QByteArray pattern = QFile::encodeName(base + "/.standin-XXXXXX");
        if (!::mkdtemp(pattern.data()))
            return {};
        m_privateDir = QFile::decodeName(pattern);
        m_cookie = QByteArray::number(QRandomGenerator::system()->generate64());
        if (::symlink(m_cookie.constData(),
                      QFile::encodeName(m_privateDir + "/SingletonCookie").constData()) != 0)
            return {};
        m_socketPath = m_privateDir + "/SingletonSocket";
        return m_socketPath;
    }

    // Owner: links the cookie and then the listening socket into the folder, each replacing a
    // link a crashed holder left, so a waiting second start finds the cookie ready.
    bool publish()
    {
        Locked locked(m_dirFd);
        return replaceLink(m_cookieLink, m_cookie) &&
               replaceLink(m_socketLink, QFile::encodeName(m_socketPath));
    }

    // Owner, at the end: removes the links that are still its own, then its private folder.
    void release()
    {
        {
            Locked locked(m_dirFd);
            removeIfTarget(m_socketLink, QFile::encodeName(m_socketPath));
            removeIfTarget(m_cookieLink, m_cookie);
            removeIfTarget(m_lock, ownLock());
        }
        if (!m_privateDir.isEmpty())
            QDir(m_privateDir).removeRecursively();
    }

private:
    // An flock on the folder for as long as it lives.
    class Locked {
    public:
        explicit Locked(int fd) : m_fd(fd)
        {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        ~Locked() { ::flock(m_fd, LOCK_UN); }

    private:
        int m_fd;
    };

    static QByteArray hostName()
    {
        char buf[256] = {};
        ::gethostname(buf, sizeof buf - 1);
        return buf;
    }
    static QByteArray ownLock() { return hostName() + '-' + QByteArray::number(::getpid()); }

    static QByteArray linkTarget(const QString& path)
    {
        char buf[512];
        const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf);
        return n > 0 && size_t(n) < sizeof buf ? QByteArray(buf, n) : QByteArray();
    }

    // Whether the process runs this very program (a copy of it counts): a lock naming a pid now
    // reused by something else is a stale one.
    static bool runsThisProgram(pid_t pid)
    {
        QFile mine("/proc/self/exe");
        QFile theirs("/proc/" + QString::number(pid) + "/exe");
        if (!mine.open(QIODevice::ReadOnly) || !theirs.open(QIODevice::ReadOnly) ||
            mine.size() != theirs.size())
            return false;
        return mine.readAll() == theirs.readAll();
    }

    // The live process a lock names: its pid, 0 when the lock is stale (its holder is gone, or
    // the pid now runs another program, or the lock is unreadable), -1 for another host's.
    static pid_t liveHolder(const QByteArray& lock)
    {
        const qsizetype dash = lock.lastIndexOf('-');
        if (dash <= 0)
            return 0;
        if (lock.left(dash) != hostName())
            return -1;
        const pid_t pid = pid_t(lock.mid(dash + 1).toInt());
        if (pid <= 0 || pid == ::getpid() || (::kill(pid, 0) != 0 && errno != EPERM))
            return 0;
        return runsThisProgram(pid) ? pid : 0;
    }

    // Removes the lock when it is still the stale one that was read: checked again under the
    // folder's flock, which every process that removes a lock holds, so a lock made meanwhile by
    // a live holder is never the one removed.
    bool removeStaleLock(const QByteArray& stale)
    {
        Locked locked(m_dirFd);
        const QByteArray now = linkTarget(m_lock);
        if (now != stale || liveHolder(now) != 0)
            return true; // another process took the folder meanwhile: look again
        return ::unlink(QFile::encodeName(m_lock).constData()) == 0 || errno == ENOENT;
    }

    // Sends the message over the folder's socket, once its cookie shows the socket is the
    // folder's own.
    bool handOver(const QByteArray& message) const
    {
        const QByteArray socket = linkTarget(m_socketLink);
        const QByteArray cookie = linkTarget(m_cookieLink);
        const qsizetype slash = socket.lastIndexOf('/');
        if (slash <= 0 || cookie.isEmpty() ||
            linkTarget(QFile::decodeName(socket.left(slash)) + "/SingletonCookie") != cookie)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (size_t(socket.size()) >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, socket.constData(), size_t(socket.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        for (qsizetype done = 0; sent && done < message.size();) {
            const ssize_t n =
                ::write(fd, message.constData() + done, size_t(message.size() - done));
            if (n > 0)
                done += n;
            else if (!(n < 0 && errno == EINTR))
                sent = false;
        }
        ::close(fd);
        return sent;
    }

    // Waits for something in the folder to change, or for the holder to end; false at the
    // deadline.
    static bool waitForChange(int watch, pid_t holder, int timeoutMs)
    {
        const int pidfd = int(::syscall(SYS_pidfd_open, holder, 0));
        if (pidfd < 0)
            return true; // already gone: its lock is stale now
        pollfd fds[2] = {{watch, POLLIN, 0}, {pidfd, POLLIN, 0}};
        int ready;
        while ((ready = ::poll(fds, 2, timeoutMs)) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        char events[4096];
        while (::read(watch, events, sizeof events) > 0) {
        }
        return ready > 0;
    }

    static bool replaceLink(const QString& link, const QByteArray& target)
    {
        const QByteArray fresh = QFile::encodeName(link) + ".new-" + QByteArray::number(::getpid());
        ::unlink(fresh.constData());
        return ::symlink(target.constData(), fresh.constData()) == 0 &&
               ::rename(fresh.constData(), QFile::encodeName(link).constData()) == 0;
    }

    static void removeIfTarget(const QString& link, const QByteArray& target)
    {
        if (!target.isEmpty() && linkTarget(link) == target)
            ::unlink(QFile::encodeName(link).constData());
    }

    Outcome fail(const QByteArray& why) const
    {
        std::fprintf(stderr, "standin: %s %s\n", QFile::encodeName(m_dir).constData(),
                     why.constData());
        return Outcome::InUse;
    }

    QString m_dir, m_lock, m_socketLink, m_cookieLink;
    int m_dirFd = -1;
    QString m_privateDir, m_socketPath;
    QByteArray m_cookie;
};
