#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// File work of session sharing, straight on the file system: a pass runs on the interface thread
// every 90 seconds, so it lists with readdir and stats with fstatat rather than paying for Qt's
// directory classes.
namespace tovali::SessionFiles {

// Nanoseconds since the epoch: the full precision the file system keeps.
using FileTime = qint64;
constexpr FileTime kSecond = 1'000'000'000;

// Copies src to dst whole and atomically: the bytes go to a hidden temporary file in dst's
// folder, which gets the modification time and then replaces dst by a rename. The folder of dst
// is created when missing. On failure nothing is left behind and the error's text is returned.
std::optional<QString> copyWithTime(const QString& src, const QString& dst, FileTime mtime);

// Writes bytes whole and atomically and sets the modification time (used by the self-test).
std::optional<QString> writeWithTime(const QString& path, const QByteArray& bytes, FileTime mtime);

bool exists(const QString& path);

} // namespace tovali::SessionFiles
