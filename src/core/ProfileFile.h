#pragma once

#include "core/Profile.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The profile file: a JSON array with one object per account. Files of this format already sit on
// users' disks, so its bytes are a contract.
namespace tovali::ProfileFile {

// Pretty printed: two spaces per level, keys sorted, " : " between key and value, every "/"
// inside strings written as "\/", characters outside ASCII as UTF-8, identifiers in upper-case
// canonical form, "folderName" left out when absent. An empty list is "[\n\n]".
QByteArray encode(const QList<Profile>& profiles);

// Reads any valid JSON, either form of the slash, members in any order, extra members ignored;
// strict in meaning: one record that breaks a rule makes the whole file unreadable (absent).
// Rules: "id" a canonical UUID string and "name" a string, both required; "app" missing, null,
// "claude" or "chatgpt"; "folderName" missing, null, or one plain path component (not empty,
// ".", "..", and without "/" or NUL), since it becomes a path in the config folder.
// Absent with the reason in why when given.
std::optional<QList<Profile>> decode(const QByteArray& bytes, QString* why = nullptr);

// True when the name can be used as an account folder's name: one plain path component.
bool isPlainFolderName(const QString& name);

} // namespace tovali::ProfileFile
