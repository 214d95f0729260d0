#pragma once

#include "platform/Failure.h"

#include "core/DirFiles.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// The session files in the account data folders, as the Claude app lays them out.
namespace tovali::SessionFiles {

using DirFiles::FileTime;
using DirFiles::kSecond;

// The subfolder of a data folder that holds the sessions, three levels deep below it.
inline const QByteArray kSessionsDir = QByteArrayLiteral("claude-code-sessions");

// Sessions are small JSON files; a larger one is not shared, which bounds what a pass reads.
constexpr qint64 kSizeLimit = qint64(64) << 20;

// A session's file name begins with "local_" and ends with ".json", both case-sensitive.
bool isSessionName(const char* name);

// Writes bytes whole and atomically with that modification time and exactly that mode, creating
// missing folders (private). Used to lay out sessions by the self-test, the tests and the bench.
Failure writeWithTime(const QString& path, const QByteArray& bytes, FileTime mtime,
                                     mode_t mode = 0644);

bool exists(const QString& path);

} // namespace tovali::SessionFiles
