/*
 * Creates and opens folders, writes files whole, and clears up temporary files that an interrupted
 * write left behind. writeAt() puts the bytes, mode and time into a file that does not yet have
 * its final name, and only then links or renames it into place, so a reader of that name does not
 * see a half-written file. Failures come back as text, with errno read before a later call can
 * change it. Most work is relative to a folder descriptor, which FolderCache can keep open for
 * many writes below the same base.
 */
#include "core/DirFiles.h"

#include "platform/RegularFile.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tovali::DirFiles {

namespace {

using RegularFile::errnoText;

// Many small copies go straight from a buffer to the file; the loop only matters for huge ones.
bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        // write() may take only part of the bytes, so the pointer and the remaining size move on
        // by what it took. An interrupted call wrote nothing and is repeated.
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QByteArray temporaryName()
{
    // Seeded once per process. A name may still collide, which writeAt() notices through O_EXCL
    // and answers with another name.
    static std::mt19937_64 rng{std::random_device{}()};
    return ".tovali-" + QByteArray::number(quint64(rng()), 36) + ".tmp";
}

// Why an entry that should be a folder cannot be opened as one.
QString notAFolder(int parent, const QByteArray& name, int error)
{
    // The caller's error code comes in as a parameter because this fstatat() may overwrite errno.
    // The entry is looked at without following links, so a link to a folder is reported as a link.
    struct stat st;
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        return S_ISLNK(st.st_mode)
                   ? QStringLiteral("it is a symbolic link; left alone")
                   : QStringLiteral("it is not a folder (%1)").arg(RegularFile::kindOf(st.st_mode));
    return errnoText(error);
}

// Renames without replacing anything; a file system without RENAME_NOREPLACE gets a hard link.
int renameNoReplace(int dir, const char* from, const char* to)
{
    if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Only these two codes lead to the hard link. Others, such as EEXIST for a taken name, are the
    // real answer and stay in errno for the caller.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // linkat() also fails when the new name exists, so nothing is replaced this way either. For a
    // moment the file has both names, until the temporary one is removed.
    if (::linkat(dir, from, dir, to, 0) != 0)
        return -1;
    ::unlinkat(dir, from, 0);
    return 0;
}

} // namespace

mode_t currentUmask()
{
    // Linux reports the mask as an octal "Umask:" line of /proc/self/status.
    const Fd fd(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (fd.valid()) {
        char buffer[4096];
        ssize_t n;
        do
            n = ::read(fd.get(), buffer, sizeof buffer - 1);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            buffer[n] = '\0';
            // The leading line break ties the match to the start of a line, and the 7 skips it
            // together with "Umask:". strtoul passes over the blank that follows, so "0022" is
            // read as octal 022.
            if (const char* line = std::strstr(buffer, "\nUmask:"))
                return mode_t(std::strtoul(line + 7, nullptr, 8) & 0777);
        }
    }
    // Without /proc, assume the strictest mask rather than read it by setting it.
    return 077;
}

FileTime now()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // One number in the unit of tv_nsec, so times can be subtracted and compared directly.
    return FileTime(ts.tv_sec) * kSecond + ts.tv_nsec;
}

Failure createFolders(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean.isEmpty())
        return QStringLiteral("no folder given");
    // Level by level from the root; only the levels made here get the private mode.
    qsizetype at = clean.startsWith(u'/') ? 1 : 0;
    // For "/a/b" the prefixes are "/a" and then "/a/b"; the last level has no slash after it, so
    // the end of the text stands in for one. An existing level is passed over whatever it is: a
    // file in the middle makes the next mkdir() fail, and one at the end is caught by the check
    // after the loop.
    while (at <= clean.size()) {
        qsizetype slash = clean.indexOf(u'/', at);
        if (slash < 0)
            slash = clean.size();
        const QString prefix = clean.left(slash);
        const QByteArray name = QFile::encodeName(prefix);
        if (::mkdir(name.constData(), kPrivateFolder) != 0 && errno != EEXIST)
            return QStringLiteral("could not create the folder %1: %2")
                .arg(SystemLog::value(prefix), errnoText(errno));
        at = slash + 1;
    }
    struct stat st;
    const QByteArray name = QFile::encodeName(clean);
    // stat() follows links, so a link to a folder is accepted here as the folder.
    if (::stat(name.constData(), &st) != 0)
        return QStringLiteral("could not create the folder %1: %2")
            .arg(SystemLog::value(clean), errnoText(errno));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("could not create the folder %1: %2 is in its place")
            .arg(SystemLog::value(clean), RegularFile::kindOf(st.st_mode));
    return std::nullopt;
}

Fd openFolder(const QString& path, QString* error)
{
    // Links are followed for this path, unlike in openFolderAt(), which refuses one as the entry
    // it opens.
    Fd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid() && error)
        *error =
            QStringLiteral("could not open %1: %2").arg(SystemLog::value(path), errnoText(errno));
    return fd;
}

Fd openFolderAt(int parent, const QByteArray& name, bool create, const QString& where,
                QString* error)
{
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    Fd fd(::openat(parent, name.constData(), flags));
    if (!fd.valid() && errno == ENOENT && create) {
        // EEXIST means that someone else made the entry since the first open. The second open then
        // decides whether it is a folder.
        if (::mkdirat(parent, name.constData(), kPrivateFolder) != 0 && errno != EEXIST) {
            if (error)
                *error = QStringLiteral("could not create the folder %1: %2")
                             .arg(SystemLog::value(where), errnoText(errno));
            return fd;
        }
        fd.reset(::openat(parent, name.constData(), flags));
    }
    if (!fd.valid() && error) {
        // Kept before notAFolder() makes a system call of its own.
        const int code = errno;
        *error = code == ENOENT ? QStringLiteral("%1 does not exist").arg(SystemLog::value(where))
                                : QStringLiteral("could not open %1: %2")
                                      .arg(SystemLog::value(where), notAFolder(parent, name, code));
    }
    return fd;
}

namespace {

// Gives a written file its mode and time, and flushes it when asked.
Failure settle(int fd, std::optional<mode_t> mode, const Write& how)
{
    // fchmod() is not cut by the umask, while the mode given at creation is. Without a mode the
    // file keeps what it was created with.
    if (mode && ::fchmod(fd, *mode) != 0)
        return QStringLiteral("could not set the permissions: ") + errnoText(errno);
    // Must follow the last write, which would set the modification time to now again. The access
    // time is left as it is.
    if (how.mtime) {
        const struct timespec times[2] = {
            {0, UTIME_OMIT}, {time_t(*how.mtime / kSecond), long(*how.mtime % kSecond)}};
        if (::futimens(fd, times) != 0)
            return QStringLiteral("could not set the modification time: ") + errnoText(errno);
    }
    if (how.syncToDisk && ::fdatasync(fd) != 0)
        return errnoText(errno);
    return std::nullopt;
}

// A name the folder lacks is written into an unnamed file, which is linked in whole: one
// operation on the folder instead of a create and a rename, and nothing is left behind if the
// writer is killed. The link never replaces a file that appeared meanwhile. Not done (and the
// temporary file goes the usual way) where the file system has no unnamed files, /proc is
// missing, or the name was taken meanwhile and may be replaced.
struct Unnamed {
    // False sends writeAt() on to the temporary file. True means that the outcome is final, and
    // failure is empty if the file was written.
    bool done = false;
    Failure failure;
};

Unnamed writeUnnamed(int dir, const QByteArray& name, const QByteArray& bytes, const Write& how)
{
    // Whatever the reason this open fails, the usual way is tried, and a lasting problem is
    // reported from there.
    Fd fd(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, how.createMode));
    if (!fd.valid())
        return {};
    if (!writeAll(fd.get(), bytes.constData(), bytes.size()))
        return {true, errnoText(errno)};
    // There is no old file to take a mode from here, so the wanted mode applies as it is.
    if (auto why = settle(fd.get(), how.mode, how))
        return {true, std::move(why)};
    // Linking by descriptor (AT_EMPTY_PATH) needs a capability; the descriptor's /proc link
    // does not.
    char self[40];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd.get());
    // The /proc entry is itself a symbolic link, so it has to be followed to reach the open file.
    if (::linkat(AT_FDCWD, self, dir, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return {true, std::nullopt};
    const int error = errno;
    // EEXIST without permission to replace is not retried but returned as the failure, since the
    // name is taken.
    if (error == ENOENT || (error == EEXIST && how.replace))
        return {};
    return {true, errnoText(error)};
}

} // namespace

Failure writeAt(int dir, const QByteArray& name, const QByteArray& bytes, const Write& how)
{
    struct stat replaced;
    // Only a name known to be absent takes the unnamed way. If the check fails for another reason,
    // the temporary file is used.
    if (::fstatat(dir, name.constData(), &replaced, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
        if (Unnamed unnamed = writeUnnamed(dir, name, bytes, how); unnamed.done)
            return unnamed.failure;
    }

    QByteArray temp;
    Fd fd;
    // Only a name collision is worth another try; other errors end the write at once. After eight
    // collisions it gives up with EEXIST.
    for (int attempt = 0; attempt < 8 && !fd.valid(); ++attempt) {
        temp = temporaryName();
        fd.reset(::openat(dir, temp.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, how.createMode));
        if (!fd.valid() && errno != EEXIST)
            return QStringLiteral("could not create a temporary file: ") + errnoText(errno);
    }
    if (!fd.valid())
        return QStringLiteral("could not create a temporary file: ") + errnoText(EEXIST);

    // The reason is already text when this runs, so closing and unlinking cannot change the errno
    // it was made from.
    const auto fail = [&](const QString& why) {
        fd.reset();
        ::unlinkat(dir, temp.constData(), 0);
        return std::optional<QString>(why);
    };
    if (!writeAll(fd.get(), bytes.constData(), bytes.size()))
        return fail(errnoText(errno));

    // Looked at again after the bytes are written, because the entry may have appeared or changed
    // since the first look, and its mode is needed below.
    const bool exists = ::fstatat(dir, name.constData(), &replaced, AT_SYMLINK_NOFOLLOW) == 0;
    // A rename would replace a symbolic link itself and not its target, so anything but a regular
    // file is refused.
    if (exists && !S_ISREG(replaced.st_mode))
        return fail(QStringLiteral("%1 is in its place; left alone")
                        .arg(RegularFile::kindOf(replaced.st_mode)));
    if (exists && !how.replace)
        return fail(errnoText(EEXIST));

    std::optional<mode_t> mode = how.mode;
    // The old file's mode takes the place of the wanted one. Narrowing only removes bits: a wanted
    // 0644 over an old 0600 gives 0600, and over an old 0664 stays 0644.
    if (exists && how.keepReplacedMode)
        mode = replaced.st_mode & 07777;
    if (mode && exists && how.narrowToReplaced)
        *mode &= replaced.st_mode & 0777;
    if (const auto why = settle(fd.get(), mode, how))
        return fail(*why);
    // Some file systems report a failed write only at close, so this is checked before the new
    // file takes the name. release() gives the descriptor up first, so that Fd does not close it a
    // second time.
    if (::close(fd.release()) != 0) {
        const int error = errno;
        ::unlinkat(dir, temp.constData(), 0);
        return errnoText(error);
    }
    // Both names are in the same folder, so the rename is one step: the name leads to the old file
    // or to the new one. Without replace, a file that appeared since the check above makes it
    // fail.
    const int renamed = how.replace ? ::renameat(dir, temp.constData(), dir, name.constData())
                                    : renameNoReplace(dir, temp.constData(), name.constData());
    if (renamed != 0) {
        const int error = errno;
        ::unlinkat(dir, temp.constData(), 0);
        return errnoText(error);
    }
    return std::nullopt;
}

bool isTemporaryName(const char* name)
{
    const size_t n = std::strlen(name);
    // The prefix has 8 characters and the ending 4, so more than 12 asks for at least one between
    // them; ".tovali-.tmp" does not count.
    return n > 12 && std::strncmp(name, ".tovali-", 8) == 0 &&
           std::strcmp(name + n - 4, ".tmp") == 0;
}

bool removeIfLeftover(int dir, const char* name, FileTime now)
{
    if (!isTemporaryName(name))
        return false;
    struct stat st;
    // Links are not followed, so a link or folder with such a name stays.
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
        return false;
    const FileTime modified = FileTime(st.st_mtim.tv_sec) * kSecond + st.st_mtim.tv_nsec;
    // A modification time in the future gives a negative age, so that file is kept too.
    if (now - modified <= kLeftoverAge)
        return false; // perhaps still being written
    return ::unlinkat(dir, name, 0) == 0;
}

int removeLeftovers(int dir, FileTime now)
{
    int removed = 0;
    // The walk takes over the descriptor it is given, so it gets a duplicate and the caller's own
    // stays open.
    forEachEntry(Fd(::dup(dir)), [&](int folder, const char* name, unsigned char) {
        removed += removeIfLeftover(folder, name, now) ? 1 : 0;
    });
    return removed;
}

// Walks from the base down one level at a time and keeps each opened folder, so a second file in
// the same or a neighbouring folder reuses the descriptors. The result belongs to the cache and
// must not be closed by the caller. It holds only until the cache is next emptied, which a later
// call may do at its start. A kept descriptor goes on meaning the folder it was opened on, even if
// that is renamed. Returns -1 on failure; levels opened or created before it remain.
int FolderCache::open(const QString& base, const QByteArrayList& levels, bool create,
                      QString* error)
{
    // Keeps well below the process's limit of open files.
    if (m_open.size() > 256)
        m_open.clear();
    QByteArray key = QFile::encodeName(base);
    auto it = m_open.find(key);
    if (it == m_open.end()) {
        Fd fd = openFolder(base, error);
        if (!fd.valid())
            return -1;
        it = m_open.emplace(key, std::move(fd)).first;
    }
    QString where = base;
    for (const QByteArray& level : levels) {
        // A zero byte cannot occur in a file name, so base "/a" with level "b" does not share a
        // key with base "/a/b".
        key += '\0';
        key += level;
        where += u'/' + QFile::decodeName(level);
        auto next = m_open.find(key);
        if (next == m_open.end()) {
            Fd fd = openFolderAt(it->second.get(), level, create, where, error);
            if (!fd.valid())
                return -1;
            next = m_open.emplace(key, std::move(fd)).first;
        }
        // The folder just found or opened is the parent for the next level. With no levels, the
        // base's own descriptor is returned.
        it = next;
    }
    return it->second.get();
}

} // namespace tovali::DirFiles
