#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Tovali's own files in its store folder.
namespace tovali::StoreFiles {

// Writes the bytes whole and atomically (a hidden temporary file beside it, flushed to disk, then
// a rename), so a reader never sees half a file. A file that is replaced keeps its mode; a new
// one gets the usual mode under the umask; a link is written through to its target. Returns the
// reason on failure, naming the path.
Failure writeAtomically(const QString& path, const QByteArray& bytes);

// Moves a file Tovali cannot read out of the way, into the same folder under
// "<base>.unreadable-<UTC time>.<suffix>", so that nothing the user had is overwritten.
// Returns the new path; when the move fails, absent with the reason in error.
[[nodiscard]] std::optional<QString> keepAside(const QString& path, QString* error = nullptr);

} // namespace tovali::StoreFiles
