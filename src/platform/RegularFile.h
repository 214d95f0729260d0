#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

// Reading a file that someone else may have put in place. Every read is non-blocking, of a
// regular file only and of at most a given size, so a FIFO, a device or a link to /dev/zero in a
// file's place neither hangs Tovali nor fills its memory; the caller gets the reason instead.
namespace tovali::RegularFile {

enum class Links {
    follow, // the user may keep the file elsewhere and link it in
    refuse, // a link in this place is not followed
};

struct Read {
    enum class Status { read, missing, refused };
    Status status = Status::missing;
    QByteArray bytes; // when read
    mode_t mode = 0;  // when read: the file's permission bits
    QString error;    // when refused: why, in words ("not a regular file (a FIFO)")
    bool ok() const { return status == Status::read; }
};

// What an entry that is not a regular file is, in words.
inline QString kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return QStringLiteral("a regular file");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("a special file");
}

inline QString sizeText(qint64 bytes)
{
    if (bytes >= (1 << 20) && bytes % (1 << 20) == 0)
        return QStringLiteral("%1 MB").arg(bytes >> 20);
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes >> 10);
    return QStringLiteral("%1 bytes").arg(bytes);
}

inline QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

namespace detail {

inline Read refused(QString why)
{
    return {Read::Status::refused, {}, 0, std::move(why)};
}

inline std::optional<QString> notRegular(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return std::nullopt;
    return QStringLiteral("not a regular file (%1)").arg(kindOf(st.st_mode));
}

inline QString tooLarge(qint64 limit)
{
    return QStringLiteral("larger than %1").arg(sizeText(limit));
}

// Opening fails for a link only when links are refused; the reason then names the link.
inline Read openFailed(int error, bool refuseLinks)
{
    if (error == ENOENT || error == ENOTDIR) // nothing there, or a file where a folder should be
        return {};
    if (error == ELOOP && refuseLinks)
        return refused(QStringLiteral("not a regular file (a symbolic link)"));
    return refused(errnoText(error));
}

// Checks and reads an open descriptor, which it closes.
inline Read readOpened(int fd, qint64 limit)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return refused(errnoText(error));
    }
    if (const auto why = notRegular(st)) {
        ::close(fd);
        return refused(*why);
    }
    if (st.st_size > limit) {
        ::close(fd);
        return refused(tooLarge(limit));
    }
    Read out{Read::Status::read, {}, mode_t(st.st_mode & 07777), {}};
    // The file may grow while it is read; never past one byte beyond the limit.
    out.bytes.resize(qsizetype(st.st_size) + 1);
    qsizetype have = 0;
    for (;;) {
        if (have == out.bytes.size()) {
            if (have > limit)
                break;
            out.bytes.resize(qsizetype(std::min<qint64>(limit + 1, qint64(have) * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, out.bytes.data() + have, size_t(out.bytes.size() - have));
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return refused(errnoText(error));
        }
        have += n;
    }
    ::close(fd);
    if (have > limit)
        return refused(tooLarge(limit));
    out.bytes.truncate(have);
    return out;
}

constexpr int kOpenFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

} // namespace detail

// Reads the whole file at path when it is a regular file of at most limit bytes. A missing file
// is missing; everything else that stands in the way is refused with its reason.
inline Read read(const QString& path, qint64 limit, Links links = Links::follow)
{
    const QByteArray name = QFile::encodeName(path);
    const bool refuseLinks = links == Links::refuse;
    // Looked at before it is opened, so that opening never touches a device.
    struct stat st;
    if ((refuseLinks ? ::lstat(name.constData(), &st) : ::stat(name.constData(), &st)) != 0)
        return detail::openFailed(errno, refuseLinks);
    if (const auto why = detail::notRegular(st))
        return detail::refused(*why);
    const int fd = ::open(name.constData(), detail::kOpenFlags | (refuseLinks ? O_NOFOLLOW : 0));
    if (fd < 0)
        return detail::openFailed(errno, refuseLinks);
    return detail::readOpened(fd, limit);
}

// The same for the entry name inside an open folder; a symbolic link there is never followed.
inline Read readAt(int dirFd, const char* name, qint64 limit)
{
    struct stat st;
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return detail::openFailed(errno, true);
    if (const auto why = detail::notRegular(st))
        return detail::refused(*why);
    const int fd = ::openat(dirFd, name, detail::kOpenFlags | O_NOFOLLOW);
    if (fd < 0)
        return detail::openFailed(errno, true);
    return detail::readOpened(fd, limit);
}

// For a file that a library reads itself: absent when the path is missing or holds a regular
// file (not a link) of at most limit bytes, else the reason.
inline std::optional<QString> check(const QString& path, qint64 limit)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (::lstat(name.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? std::nullopt : std::optional(errnoText(errno));
    if (const auto why = detail::notRegular(st))
        return why;
    const int fd = ::open(name.constData(), detail::kOpenFlags | O_NOFOLLOW);
    if (fd < 0) {
        const int error = errno;
        return error == ELOOP ? QStringLiteral("not a regular file (a symbolic link)")
                              : errnoText(error);
    }
    const bool ok = ::fstat(fd, &st) == 0;
    const int error = errno;
    ::close(fd);
    if (!ok)
        return errnoText(error);
    if (const auto why = detail::notRegular(st))
        return why;
    if (st.st_size > limit)
        return detail::tooLarge(limit);
    return std::nullopt;
}

} // namespace tovali::RegularFile
