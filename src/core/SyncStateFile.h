#pragma once

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

namespace tovali {

// Session sharing's memory: per folder key, the sessions it held at the end of the last pass
// ("seen") and the ones deleted from it since ("tombstones"). Sets stored as lists.
struct SyncState {
    QHash<QString, QSet<QString>> seen;
    QHash<QString, QSet<QString>> tombstones;
    bool operator==(const SyncState&) const = default;
};

// Per folder key, the modification time (nanoseconds since the epoch) of every session copy the
// folder held at the end of the last pass: what Tovali last wrote or saw there.
using SyncTimes = QHash<QString, QHash<QString, qint64>>;

namespace SyncStateFile {

// Compact JSON {"seen":{key:[path…]},"tombstones":{…}} with every "/" escaped; keys and paths
// sorted so that equal states give equal bytes.
QByteArray encode(const SyncState& state);

// Both members required, each an object of arrays of strings; either solidus form; extra members
// ignored. Anything else is absent, with the reason in why when given. Read as a stream of
// events straight into the state: a large file is never held a second time as a document.
std::optional<SyncState> decode(const QByteArray& bytes, QString* why = nullptr);

// The times as compact JSON {"times":{key:{path:"<nanoseconds>"}}}, sorted, every "/" escaped;
// decoding (as a stream, like the state's) takes only that form (a time is a string of decimal digits) and gives the reason for anything else.
QByteArray encodeTimes(const SyncTimes& times);
std::optional<SyncTimes> decodeTimes(const QByteArray& bytes, QString* why = nullptr);

} // namespace SyncStateFile
} // namespace tovali
