#include "core/StoreFiles.h"

#include "core/DirFiles.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace tovali::StoreFiles {

Failure writeAtomically(const QString& path, const QByteArray& bytes)
{
    // A store file the user linked to a file of their own stays linked: the link's target is
    // replaced, not the link. A link that leads to no regular file is replaced itself, so a
    // write never creates a file wherever a dangling link points.
    QFileInfo info(path);
    if (info.isSymLink()) {
        const QFileInfo target(info.symLinkTarget());
        if (target.isFile())
            info = target;
    }
    QString error;
    const DirFiles::Fd dir = DirFiles::openFolder(info.path(), &error);
    if (!dir.valid())
        return error;
    DirFiles::Write how;
    how.createMode = 0666;
    how.keepReplacedMode = true;
    how.syncToDisk = true;
    if (const auto why =
            DirFiles::writeAt(dir.get(), QFile::encodeName(info.fileName()), bytes, how))
        return QStringLiteral("%1: %2").arg(SystemLog::value(info.filePath()), *why);
    return std::nullopt;
}

std::optional<QString> keepAside(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QByteArray from = QFile::encodeName(path);
    int lastError = EEXIST;
    for (int n = 1; n < 1000; ++n) {
        const QString name =
            QStringLiteral("%1.unreadable-%2%3%4")
                .arg(base, stamp, n == 1 ? QString() : u'-' + QString::number(n), suffix);
        const QString target = info.dir().filePath(name);
        // Never over another kept file: the move takes a free name or fails.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(target).constData(),
                        RENAME_NOREPLACE) == 0)
            return target;
        lastError = errno;
        if (lastError == EEXIST)
            continue;
        if (lastError == EINVAL || lastError == ENOSYS) {
            // A file system without RENAME_NOREPLACE: look first, then move.
            if (QFileInfo::exists(target))
                continue;
            if (::rename(from.constData(), QFile::encodeName(target).constData()) == 0)
                return target;
            lastError = errno;
        }
        break;
    }
    if (error)
        *error = RegularFile::errnoText(lastError);
    return std::nullopt;
}

} // namespace tovali::StoreFiles
