#include "platform/linux/ProcessSingletons.h"
#include "platform/linux/LinuxPlatform.h"

#include "core/Fd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tovali {

namespace {

// The most of /proc/net/unix that is read: about 150 000 sockets. A longer list proves nothing,
// so a lock is then taken on the other rules alone.
constexpr qsizetype kListingLimit = 16 << 20;
// A line the kernel writes is under 200 bytes (a socket's path holds at most 108); anything much
// longer is not its format.
constexpr qsizetype kLongestLine = 4096;
// The piece read at a time.
constexpr qsizetype kListingPiece = 64 << 10;
// The most descriptors of one process that are looked at.
constexpr int kMostDescriptors = 1 << 16;
// The flag /proc/net/unix shows for a listening socket (__SO_ACCEPTCON).
constexpr quint32 kListening = 1u << 16;

// The target of a symbolic link in the folder, or empty.
QByteArray linkIn(const QString& dir, const char* name)
{
    const QByteArray path = QFile::encodeName(dir) + '/' + name;
    char buf[512];
    const ssize_t n = ::readlink(path.constData(), buf, sizeof buf);
    return n > 0 && size_t(n) < sizeof buf ? QByteArray(buf, n) : QByteArray();
}

// One number of a /proc/net/unix line at `at`, after any spaces; moves `at` past it.
template <typename Number>
bool readNumber(QByteArrayView line, qsizetype& at, int base, Number& value)
{
    while (at < line.size() && line[at] == ' ')
        ++at;
    const char* begin = line.data() + at;
    const char* end = line.data() + line.size();
    const auto [stop, error] = std::from_chars(begin, end, value, base);
    if (error != std::errc() || stop == begin || (stop != end && *stop != ' '))
        return false;
    at += stop - begin;
    return true;
}

// A line of /proc/net/unix: "Num: RefCount Protocol Flags Type St Inode[ Path]", the numbers
// but the inode in hexadecimal, the path as the socket was bound (it may hold spaces).
bool parseUnixSocketLine(QByteArrayView line, quint64& inode, quint32& flags, QByteArrayView& path)
{
    qsizetype at = line.indexOf(QByteArrayView(": "));
    if (at < 0)
        return false;
    at += 1;
    quint32 refCount = 0, protocol = 0, type = 0, state = 0;
    if (!readNumber(line, at, 16, refCount) || !readNumber(line, at, 16, protocol) ||
        !readNumber(line, at, 16, flags) || !readNumber(line, at, 16, type) ||
        !readNumber(line, at, 16, state) || !readNumber(line, at, 10, inode))
        return false;
    path = at + 1 < line.size() ? line.sliced(at + 1) : QByteArrayView();
    return true;
}

} // namespace

std::optional<ProcessSingletons::Lock> ProcessSingletons::read(const QString& dir,
                                                               const QByteArray& host)
{
    const QByteArray target = linkIn(dir, "SingletonLock");
    const qsizetype dash = target.lastIndexOf('-');
    if (dash <= 0 || target.left(dash) != host)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = target.mid(dash + 1).toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    Lock lock{dir, pid, linkIn(dir, "SingletonSocket")};
    // A path that cannot be bound, or that /proc/net/unix could not show on one line, is never
    // matched.
    if (!lock.socketPath.startsWith('/') || lock.socketPath.contains('\n') ||
        size_t(lock.socketPath.size()) >= sizeof(sockaddr_un::sun_path))
        lock.socketPath.clear();
    return lock;
}

bool ProcessSingletons::mayBeHeld(const QString& dir)
{
    char buf[256] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return false;
    const auto lock = read(dir, QByteArray(buf));
    return lock && (::kill(pid_t(lock->pid), 0) == 0 || errno == EPERM);
}

bool dataFolderMayBeInUse(const QString& folder)
{
    return ProcessSingletons::mayBeHeld(folder);
}

void ProcessSingletons::beginScan(int procFd, QList<QByteArray> socketPaths)
{
    m_procFd = procFd;
    m_socketPaths = std::move(socketPaths);
    m_listening.reset();
    m_next.clear();
}

bool ProcessSingletons::holds(int pidFd, const Lock& lock)
{
    if (lock.socketPath.isEmpty())
        return false;
    // Proven before: the same socket, still open, is still the one bound to the same path.
    const auto known = m_proofs.constFind(lock.dir);
    if (known != m_proofs.cend() && known->pid == lock.pid &&
        known->socketPath == lock.socketPath && hasOpenSocket(pidFd, known->inode)) {
        m_next.insert(lock.dir, *known);
        return true;
    }
    const QList<quint64> sockets = openSocketInodes(pidFd);
    if (sockets.isEmpty())
        return false;
    if (!m_listening)
        m_listening = listeningUnixSockets(m_procFd, m_socketPaths);
    for (quint64 inode : m_listening->value(lock.socketPath)) {
        if (sockets.contains(inode)) {
            m_next.insert(lock.dir, {lock.pid, lock.socketPath, inode});
            return true;
        }
    }
    return false;
}

void ProcessSingletons::endScan()
{
    m_proofs = std::move(m_next);
    m_next.clear();
    m_listening.reset();
    m_procFd = -1;
}

QHash<QByteArray, QList<quint64>> listeningUnixSockets(int procFd, const QList<QByteArray>& paths)
{
    if (paths.isEmpty())
        return {};
    const Fd fd(::openat(procFd, "net/unix", O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid())
        return {};
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};

    struct Claim {
        QByteArray path;
        quint64 inode;
    };
    QList<Claim> claims;
    std::vector<quint64> inodes; // of every line, to find a socket listed twice
    bool header = true;
    const auto take = [&](QByteArrayView line) {
        if (header) {
            header = false;
            return line.startsWith(QByteArrayView("Num"));
        }
        quint64 inode = 0;
        quint32 flags = 0;
        QByteArrayView path;
        if (!parseUnixSocketLine(line, inode, flags, path))
            return false;
        inodes.push_back(inode);
        if ((flags & kListening) && !path.isEmpty()) {
            for (const QByteArray& wanted : paths) {
                if (path == wanted)
                    claims.append({wanted, inode});
            }
        }
        return true;
    };

    QByteArray buffer;
    qsizetype total = 0;
    bool whole = false;
    for (;;) {
        const qsizetype kept = buffer.size();
        buffer.resize(kept + kListingPiece);
        const ssize_t n = ::read(fd.get(), buffer.data() + kept, size_t(kListingPiece));
        if (n < 0 && errno == EINTR) {
            buffer.resize(kept);
            continue;
        }
        buffer.resize(kept + std::max<qsizetype>(n, 0));
        if (n < 0)
            break;
        total += n;
        if (total > kListingLimit)
            break;
        if (n == 0) {
            whole = buffer.isEmpty() || take(QByteArrayView(buffer));
            break;
        }
        qsizetype start = 0;
        bool wellFormed = true;
        for (qsizetype end; wellFormed && (end = buffer.indexOf('\n', start)) >= 0; start = end + 1)
            wellFormed = take(QByteArrayView(buffer).sliced(start, end - start));
        buffer.remove(0, start);
        if (!wellFormed || buffer.size() > kLongestLine)
            break;
    }
    if (!whole)
        return {};

    std::sort(inodes.begin(), inodes.end());
    QHash<QByteArray, QList<quint64>> listening;
    for (const Claim& claim : claims) {
        const auto [first, last] = std::equal_range(inodes.begin(), inodes.end(), claim.inode);
        if (last - first == 1)
            listening[claim.path].append(claim.inode);
    }
    return listening;
}

namespace {

// Calls found(inode) for each socket the process has open, until it returns false.
template <typename Found> void forEachOpenSocket(int pidFd, Found found)
{
    Fd fdDir(::openat(pidFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fdDir.valid())
        return;
    DIR* fds = ::fdopendir(fdDir.get());
    if (!fds)
        return;
    const int fdDirFd = fdDir.release(); // closedir closes it
    static constexpr char kPrefix[] = "socket:[";
    int looked = 0;
    while (const dirent* entry = ++looked <= kMostDescriptors ? ::readdir(fds) : nullptr) {
        if (entry->d_name[0] == '.')
            continue;
        char target[64];
        const ssize_t n = ::readlinkat(fdDirFd, entry->d_name, target, sizeof target);
        if (n <= qsizetype(sizeof kPrefix) || size_t(n) >= sizeof target || target[n - 1] != ']' ||
            std::memcmp(target, kPrefix, sizeof kPrefix - 1) != 0)
            continue;
        quint64 inode = 0;
        const char* begin = target + sizeof kPrefix - 1;
        const auto [stop, error] = std::from_chars(begin, target + n - 1, inode);
        if (error == std::errc() && stop == target + n - 1 && stop != begin && !found(inode))
            break;
    }
    ::closedir(fds);
}

} // namespace

QList<quint64> openSocketInodes(int pidFd)
{
    QList<quint64> inodes;
    forEachOpenSocket(pidFd, [&](quint64 inode) {
        inodes.append(inode);
        return true;
    });
    return inodes;
}

bool hasOpenSocket(int pidFd, quint64 inode)
{
    bool found = false;
    forEachOpenSocket(pidFd, [&](quint64 open) {
        found = open == inode;
        return !found;
    });
    return found;
}

} // namespace tovali
