/*
 * Recognises session files by name, tests paths for existence, and writes a file by creating its
 * folder, opening that and writing relative to the handle.
 */
#include "core/SessionFiles.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <sys/stat.h>

namespace tovali::SessionFiles {

bool isSessionName(const char* name)
{
    const size_t n = std::strlen(name);
    // The shortest match, "local_.json", has 6 + 5 = 11 characters, so prefix and suffix cannot
    // overlap and name + n - 5 stays inside the string.
    return n >= 11 && std::strncmp(name, "local_", 6) == 0 &&
           std::strcmp(name + n - 5, ".json") == 0;
}

Failure writeWithTime(const QString& path, const QByteArray& bytes, FileTime mtime,
                                     mode_t mode)
{
    const QString dir = QFileInfo(path).path();
    if (const auto error = DirFiles::createFolders(dir))
        return error;
    QString error;
    const DirFiles::Fd folder = DirFiles::openFolder(dir, &error);
    if (!folder.valid())
        return error;
    DirFiles::Write how;
    how.mode = mode;
    how.mtime = mtime;
    return DirFiles::writeAt(folder.get(), QFile::encodeName(QFileInfo(path).fileName()), bytes,
                             how);
}

bool exists(const QString& path)
{
    struct stat st;
    // Follows links: a folder counts as existing, a dangling link does not.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace tovali::SessionFiles
