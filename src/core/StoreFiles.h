#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tovali::StoreFiles {

// Writes the bytes whole and atomically (a temporary file beside it, then a rename), so a reader
// never sees half a file. Returns the error's text on failure.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes);

// Moves a file Tovali cannot read out of the way, into the same folder under
// "<base>.unreadable-<UTC time>.<suffix>", so that nothing the user had is overwritten.
// Returns the new path, or absent when the move failed.
std::optional<QString> keepAside(const QString& path);

} // namespace tovali::StoreFiles
