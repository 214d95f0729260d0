#include "core/SyncStateFile.h"

#include "core/JsonText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <string_view>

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

using Json = nlohmann::json;

// Reads {member: {key: leaf, …}, …} as a stream of events, so a large file is never held a second
// time as a document: each leaf goes straight to the sink. A leaf is a list of strings, or with
// Sink::kNamedLeaves an object of strings. Members other than the sink's are passed over,
// whatever they hold; a member named twice counts as its last naming, as a key named twice.
template <typename Sink>
class Reader final : public nlohmann::json_sax<Json> {
public:
    Reader(Sink& sink, QString shape) : m_sink(sink), m_shape(std::move(shape)) {}

    // Why the bytes were refused, when they were.
    QString why;

    bool start_object(std::size_t) override
    {
        if (m_skip) {
            ++m_skip;
            return true;
        }
        switch (m_depth) {
        case 0:
            break;
        case 1:
            if (m_member < 0) {
                m_skip = 1;
                return true;
            }
            m_sink.beginMember(m_member);
            break;
        case 2:
            if (!Sink::kNamedLeaves)
                return refuse();
            m_sink.beginKey(m_key);
            break;
        default:
            return refuse();
        }
        ++m_depth;
        return true;
    }

    bool start_array(std::size_t) override
    {
        if (m_skip) {
            ++m_skip;
            return true;
        }
        if (m_depth == 1 && m_member < 0) {
            m_skip = 1;
            return true;
        }
        if (m_depth != 2 || Sink::kNamedLeaves)
            return refuse();
        m_sink.beginKey(m_key);
        ++m_depth;
        return true;
    }

    bool end_object() override { return end(); }
    bool end_array() override { return end(); }

    bool key(string_t& name) override
    {
        if (m_skip)
            return true;
        if (m_depth == 1)
            m_member = Sink::memberIndex(name);
        else if (m_depth == 2)
            m_key = text(name);
        else
            m_entry = text(name);
        return true;
    }

    bool string(string_t& value) override
    {
        if (m_skip || (m_depth == 1 && m_member < 0))
            return true;
        if (m_depth != 3)
            return refuse();
        if (const auto error = m_sink.leaf(m_entry, text(value))) {
            why = *error;
            return false;
        }
        return true;
    }

    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error) override
    {
        // "[json.exception.parse_error.101] parse error at line 1, column 9: what went wrong"
        std::string_view what = error.what();
        const std::size_t column = what.find("column");
        const std::size_t colon = what.find(": ", column == what.npos ? 0 : column);
        if (colon != what.npos)
            what.remove_prefix(colon + 2);
        why = QStringLiteral("not JSON: %1 at byte %2")
                  .arg(QString::fromUtf8(what.data(), qsizetype(what.size())))
                  .arg(position);
        return false;
    }

private:
    static QString text(const string_t& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

    bool end()
    {
        if (m_skip)
            --m_skip;
        else
            --m_depth;
        return true;
    }

    // A number, true, false or null: welcome only in a member that is passed over.
    bool scalar() { return m_skip || (m_depth == 1 && m_member < 0) ? true : refuse(); }

    bool refuse()
    {
        why = m_depth == 0 ? QStringLiteral("not a JSON object") : m_shape;
        return false;
    }

    Sink& m_sink;
    const QString m_shape;
    int m_depth = 0;  // 1 in the whole, 2 in a member read, 3 in a leaf
    int m_skip = 0;   // how deep in a value passed over
    int m_member = -1;
    QString m_key;
    QString m_entry;
};

template <typename Sink>
QString read(const QByteArray& bytes, Sink& sink, const QString& shape)
{
    Reader<Sink> reader(sink, shape);
    if (!Json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader))
        return reader.why.isEmpty() ? shape : reader.why;
    return sink.complete() ? QString() : shape;
}

// The state: "seen" and "tombstones", each an object of lists of paths.
struct StateSink {
    static constexpr bool kNamedLeaves = false;
    static int memberIndex(std::string_view name)
    {
        return name == "seen" ? 0 : name == "tombstones" ? 1 : -1;
    }
    void beginMember(int member) { current = &maps[member].emplace(); }
    void beginKey(const QString& key)
    {
        list = &(*current)[key];
        list->clear();
    }
    std::optional<QString> leaf(const QString&, QString&& path)
    {
        list->insert(std::move(path));
        return std::nullopt;
    }
    bool complete() const { return maps[0] && maps[1]; }

    std::optional<QHash<QString, QSet<QString>>> maps[2];
    QHash<QString, QSet<QString>>* current = nullptr;
    QSet<QString>* list = nullptr;
};

// The times: "times", an object of objects of paths to times in decimal digits.
struct TimesSink {
    static constexpr bool kNamedLeaves = true;
    static int memberIndex(std::string_view name) { return name == "times" ? 0 : -1; }
    void beginMember(int) { times.emplace(); }
    void beginKey(const QString& key)
    {
        paths = &(*times)[key];
        paths->clear();
    }
    std::optional<QString> leaf(const QString& path, QString&& time)
    {
        qint64 value = 0;
        const QByteArray digits = time.toLatin1();
        const auto [end, error] =
            std::from_chars(digits.constBegin(), digits.constEnd(), value);
        if (digits.isEmpty() || error != std::errc() || end != digits.constEnd() ||
            time.size() != digits.size())
            return QStringLiteral("a time must be a string of decimal digits");
        paths->insert(path, value);
        return std::nullopt;
    }
    bool complete() const { return times.has_value(); }

    std::optional<SyncTimes> times;
    QHash<QString, qint64>* paths = nullptr;
};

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
    StateSink sink;
    const QString error = read(
        bytes, sink,
        QStringLiteral("\"seen\" and \"tombstones\" must both be objects of lists of paths"));
    if (!error.isEmpty()) {
        if (why)
            *why = error;
        return std::nullopt;
    }
    return SyncState{std::move(*sink.maps[0]), std::move(*sink.maps[1])};
}

QByteArray encodeTimes(const SyncTimes& times)
{
    QStringList keys = times.keys();
    std::sort(keys.begin(), keys.end());
    QByteArray out("{\"times\":{");
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (k)
            out.append(',');
        JsonText::appendString(out, keys[k]);
        out.append(":{");
        const QHash<QString, qint64>& byPath = times[keys[k]];
        QStringList paths = byPath.keys();
        std::sort(paths.begin(), paths.end());
        for (qsizetype i = 0; i < paths.size(); ++i) {
            if (i)
                out.append(',');
            JsonText::appendString(out, paths[i]);
            out.append(":\"").append(QByteArray::number(byPath[paths[i]])).append('"');
        }
        out.append('}');
    }
    out.append("}}");
    return out;
}

std::optional<SyncTimes> decodeTimes(const QByteArray& bytes, QString* why)
{
    TimesSink sink;
    const QString error =
        read(bytes, sink, QStringLiteral("\"times\" must be an object of objects"));
    if (!error.isEmpty()) {
        if (why)
            *why = error;
        return std::nullopt;
    }
    return std::move(*sink.times);
}

} // namespace tovali::SyncStateFile
