#include "core/SessionFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tovali::SessionFiles {

namespace {

QString errnoText(const char* what, int error)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

bool readAll(int fd, QByteArray& out)
{
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        out.reserve(qsizetype(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buf, qsizetype(n));
    }
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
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

// A hidden name, so an interrupted copy is never taken for a session by the inventory.
QByteArray temporaryName(const QByteArray& dir)
{
    static std::mt19937_64 rng{std::random_device{}()};
    return dir + "/.tovali-" + QByteArray::number(quint64(rng()), 36) + ".tmp";
}

} // namespace

std::optional<QString> writeWithTime(const QString& path, const QByteArray& bytes, FileTime mtime)
{
    const QString dir = QFileInfo(path).path();
    const QByteArray target = QFile::encodeName(path);
    const QByteArray dirName = QFile::encodeName(dir);

    QByteArray temp;
    int fd = -1;
    bool madeDir = false;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temp = temporaryName(dirName);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno == EEXIST)
            continue;
        // The folder is created only when missing: most copies go into folders that exist.
        if (errno != ENOENT || madeDir)
            return errnoText("could not create a file", errno);
        if (!QDir().mkpath(dir))
            return QStringLiteral("could not create the folder %1").arg(dir);
        madeDir = true;
    }
    if (fd < 0)
        return errnoText("could not create a file", EEXIST);

    const auto fail = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.constData());
        return errnoText(what, error);
    };
    if (!writeAll(fd, bytes.constData(), bytes.size()))
        return fail("could not write");
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {time_t(mtime / kSecond), long(mtime % kSecond)}};
    if (::futimens(fd, times) != 0)
        return fail("could not set the modification time");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return errnoText("could not write", error);
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        return errnoText("could not replace the file", error);
    }
    return std::nullopt;
}

std::optional<QString> copyWithTime(const QString& src, const QString& dst, FileTime mtime)
{
    const int fd = ::open(QFile::encodeName(src).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errnoText("could not read", errno);
    QByteArray bytes;
    const bool ok = readAll(fd, bytes);
    const int error = errno;
    ::close(fd);
    if (!ok)
        return errnoText("could not read", error);
    return writeWithTime(dst, bytes, mtime);
}

bool exists(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace tovali::SessionFiles
