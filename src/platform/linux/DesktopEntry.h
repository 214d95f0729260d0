#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovali {

// The [Desktop Entry] group of a .desktop file, read by the freedesktop.org rules.
struct DesktopEntry {
    QHash<QString, QString> values; // key -> raw value (escapes not yet applied)

    // Desktop entries are small; a larger file is not read.
    static constexpr qint64 kFileLimit = qint64(1) << 20;

    // Reads the file; absent when it cannot be read (a link is followed, but only to a regular
    // file within the limit; the reason goes to error) or has no [Desktop Entry] group.
    static std::optional<DesktopEntry> read(const QString& path, QString* error = nullptr);
    static std::optional<DesktopEntry> parse(const QByteArray& contents);

    // A string value with the \s \n \t \r \\ escapes applied; empty when the key is absent.
    QString string(const QString& key) const;
    bool boolean(const QString& key) const; // "true" only

    // Turns an Exec value (as stored in the file) into an argument vector: the general escapes,
    // then the quoting rules of Exec, then every field code removed (%% becomes %). Absent when
    // the line is invalid: an unterminated quote, a dangling backslash, an unknown field code, or
    // no program at all. Nothing here is ever handed to a shell.
    static std::optional<QStringList> parseExec(const QString& rawValue);

    // The general escape rules of string values.
    static QString unescape(const QString& raw);
};

} // namespace tovali
