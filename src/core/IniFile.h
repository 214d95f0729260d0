#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace tovali {

// A preferences file in the INI form that QSettings reads and writes (its IniFormat), parsed from
// bytes and written to bytes, so the file is opened by Tovali's own careful reader and writer
// only. Files written by earlier versions through QSettings read the same, and QSettings reads
// what this writes.
//
// Keys are paths: "[Group]" holds "Group/key". Keys and groups use QSettings' escapes ("%20",
// "%U00E9", "\" for a slash inside a key); values are strings with its backslash escapes and
// quotes. Of QSettings' values, Tovali reads strings, "true" and "false" as booleans, numbers
// in their plain form as numbers, and the "@String(…)" and "@ByteArray(…)" forms. A value in one
// of its other forms (a list, "@Variant(…)" and the other binary or geometric forms,
// "@Invalid()") is not read: it counts as absent, and is written back as it stood until the key
// is set.
class IniFile {
public:
    // Parses bytes as QSettings would. Absent when QSettings would report a format error (a line
    // that is neither a group, a comment nor key=value; a group without its closing bracket),
    // with the reason in error.
    static std::optional<IniFile> parse(QByteArrayView bytes, QString* error = nullptr);

    // The whole file, in the order keys were first read or set, grouped as QSettings groups them.
    QByteArray toBytes() const;

    // Every key the file holds, readable or not, in file order. Keys are kept as QSettings' API
    // sees them: a stray slash ("[]" makes "/key") is dropped, and where that makes two keys
    // one, the one spelt that way in the file wins, as it does for QSettings.
    QStringList keys() const;
    // True when the key holds a value Tovali reads.
    bool contains(const QString& key) const { return value(key).has_value(); }
    // The key's value, when it holds one Tovali reads.
    std::optional<QVariant> value(const QString& key) const;

    // Strings, booleans, numbers and byte arrays are written as QSettings writes them; values of
    // other types as their text.
    void setValue(const QString& key, const QVariant& value);
    // Removes the key and every key below it ("Group" removes "Group/key"), as QSettings does.
    void remove(const QString& key);

    bool operator==(const IniFile& other) const;

private:
    // A value as the file spells it once its escapes and quotes are undone: QSettings' own text
    // form, one string, or a list when the line held commas outside quotes.
    struct Text {
        QStringList parts;
        bool list = false;
        bool operator==(const Text&) const = default;
    };
    struct Entry {
        QString key;
        Text text;
        bool spelt = true; // the file spelt the key as it is kept, with no stray slash
    };

    void put(const QString& key, Text text, bool spelt = true);

    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_index; // key → position in m_entries
};

} // namespace tovali
