#include "core/SyncStateFile.h"

#include "core/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace tovali::SyncStateFile {

namespace {

void appendMap(QByteArray& out, const QHash<QString, QSet<QString>>& map)
{
    QStringList keys = map.keys();
    std::sort(keys.begin(), keys.end());
    out.append('{');
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (k)
            out.append(',');
        JsonText::appendString(out, keys[k]);
        out.append(":[");
        QStringList paths = map.value(keys[k]).values();
        std::sort(paths.begin(), paths.end());
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (i)
                out.append(',');
            JsonText::appendString(out, paths[i]);
        }
        out.append(']');
    }
    out.append('}');
}

// About the bytes a map takes: every string with its quotes and a separator.
qsizetype encodedSize(const QHash<QString, QSet<QString>>& map)
{
    qsizetype n = 2;
    for (auto it = map.begin(); it != map.end(); ++it) {
        n += it.key().size() + 5;
        for (const QString& path : it.value())
            n += path.size() + 3;
    }
    return n;
}

std::optional<QHash<QString, QSet<QString>>> decodeMap(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    QHash<QString, QSet<QString>> map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isArray())
            return std::nullopt;
        QSet<QString>& paths = map[it.key()];
        for (const QJsonValue& path : it.value().toArray()) {
            if (!path.isString())
                return std::nullopt;
            paths.insert(path.toString());
        }
    }
    return map;
}

} // namespace

QByteArray encode(const SyncState& state)
{
    QByteArray out;
    // Room for what is written, not a fixed amount: a state of a few paths takes a few bytes.
    out.reserve(32 + encodedSize(state.seen) + encodedSize(state.tombstones));
    out.append("{\"seen\":");
    appendMap(out, state.seen);
    out.append(",\"tombstones\":");
    appendMap(out, state.tombstones);
    out.append('}');
    return out;
}

std::optional<SyncState> decode(const QByteArray& bytes, QString* why)
{
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const std::optional<QJsonDocument> parsed = JsonText::parse(bytes, why);
    if (!parsed)
        return std::nullopt;
    const QJsonDocument& doc = *parsed;
    if (!doc.isObject())
        return fail(QStringLiteral("not a JSON object"));
    const QJsonObject root = doc.object();
    auto seen = decodeMap(root.value(QLatin1String("seen")));
    auto tombstones = decodeMap(root.value(QLatin1String("tombstones")));
    if (!seen || !tombstones)
        return fail(QStringLiteral("\"seen\" and \"tombstones\" must both be objects of lists "
                                   "of paths"));
    return SyncState{std::move(*seen), std::move(*tombstones)};
}

QByteArray encodeTimes(const SyncTimes& times)
{
    // QJsonObject keeps its keys sorted, so equal times give equal bytes.
    QJsonObject folders;
    for (auto it = times.cbegin(); it != times.cend(); ++it) {
        QJsonObject paths;
        for (auto path = it->cbegin(); path != it->cend(); ++path)
            paths.insert(path.key(), QString::number(path.value()));
        folders.insert(it.key(), paths);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("times"), folders}})
        .toJson(QJsonDocument::Compact);
}

std::optional<SyncTimes> decodeTimes(const QByteArray& bytes, QString* why)
{
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const std::optional<QJsonDocument> parsed = JsonText::parse(bytes, why);
    if (!parsed)
        return std::nullopt;
    const QJsonDocument& doc = *parsed;
    const QJsonValue folders = doc.object().value(QLatin1String("times"));
    if (!doc.isObject() || !folders.isObject())
        return fail(QStringLiteral("\"times\" must be an object of objects"));
    SyncTimes times;
    const QJsonObject byFolder = folders.toObject();
    for (auto it = byFolder.constBegin(); it != byFolder.constEnd(); ++it) {
        if (!it->isObject())
            return fail(QStringLiteral("\"times\" must be an object of objects"));
        QHash<QString, qint64>& paths = times[it.key()];
        const QJsonObject object = it->toObject();
        paths.reserve(object.size());
        for (auto path = object.constBegin(); path != object.constEnd(); ++path) {
            bool ok = false;
            const qint64 time = path->toString().toLongLong(&ok);
            if (!ok)
                return fail(QStringLiteral("a time must be a string of decimal digits"));
            paths.insert(path.key(), time);
        }
    }
    return times;
}

} // namespace tovali::SyncStateFile
