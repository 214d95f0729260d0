#include "core/ProfileFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace tovali::ProfileFile {

namespace {

void appendString(QByteArray& out, const QString& s)
{
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '/': out.append("\\/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out.append(buf);
            } else {
                out.append(ch); // UTF-8 bytes of non-ASCII characters pass as they are
            }
        }
    }
    out.append('"');
}

void appendMember(QByteArray& out, const char* key, const QString& value, bool last)
{
    out.append("    \"");
    out.append(key);
    out.append("\" : ");
    appendString(out, value);
    out.append(last ? "\n" : ",\n");
}

bool isCanonicalUuid(const QString& s)
{
    static const QRegularExpression re(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return re.match(s).hasMatch();
}

std::optional<Profile> decodeRecord(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();

    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue name = o.value(QLatin1String("name"));
    if (!id.isString() || !name.isString() || !isCanonicalUuid(id.toString()))
        return std::nullopt;

    Profile p;
    p.id = QUuid::fromString(id.toString());
    p.name = name.toString();

    const QJsonValue app = o.value(QLatin1String("app"));
    if (app.isString()) {
        const auto kind = appKindFromRaw(app.toString());
        if (!kind)
            return std::nullopt;
        p.app = *kind;
    } else if (!app.isUndefined() && !app.isNull()) {
        return std::nullopt;
    } // missing or null: files from before ChatGPT accounts existed

    const QJsonValue folder = o.value(QLatin1String("folderName"));
    if (folder.isString()) {
        if (!isPlainFolderName(folder.toString()))
            return std::nullopt;
        p.folderName = folder.toString();
    } else if (!folder.isUndefined() && !folder.isNull()) {
        return std::nullopt;
    }
    return p;
}

} // namespace

bool isPlainFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(QChar(0));
}

QByteArray encode(const QList<Profile>& profiles)
{
    if (profiles.isEmpty())
        return QByteArrayLiteral("[\n\n]");
    QByteArray out("[\n");
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const Profile& p = profiles[i];
        out.append("  {\n");
        appendMember(out, "app", rawValue(p.app), false);
        if (p.folderName)
            appendMember(out, "folderName", *p.folderName, false);
        appendMember(out, "id", p.id.toString(QUuid::WithoutBraces).toUpper(), false);
        appendMember(out, "name", p.name, true);
        out.append(i + 1 < profiles.size() ? "  },\n" : "  }\n");
    }
    out.append("]");
    return out;
}

std::optional<QList<Profile>> decode(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<Profile> profiles;
    for (const QJsonValue& v : doc.array()) {
        auto p = decodeRecord(v);
        if (!p)
            return std::nullopt;
        profiles.append(*p);
    }
    return profiles;
}

} // namespace tovali::ProfileFile
