/*
 * Turns the account list into the text of the profile file and back. The writer puts the text
 * together piece by piece, leaving only string escaping to JsonText, so member order and spacing
 * are decided here. The reader lets JsonText parse the bytes, then checks the records one by one
 * and stops at the first bad one, so a caller gets the complete list or nothing.
 */
#include "core/ProfileFile.h"

#include "core/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tovali::ProfileFile {

namespace {

// The key is written without escaping, so it must be plain text; last drops the comma, which JSON
// does not allow after the final member.
void appendMember(QByteArray& out, const char* key, const QString& value, bool last)
{
    out.append("    \"");
    out.append(key);
    out.append("\" : ");
    JsonText::appendString(out, value);
    out.append(last ? "\n" : ",\n");
}

// 8-4-4-4-12 hexadecimal digits, nothing around them.
bool isCanonicalUuid(const QString& s)
{
    if (s.size() != 36)
        return false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // Explicit ranges admit ASCII digits only; QChar::isDigit would also accept digits of
        // other scripts.
        const char16_t c = s[i].unicode();
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at 8, 13, 18 and 23, and 32 digits
        // with 4 dashes make the 36 checked above.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex =
            (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return false;
    }
    return true;
}

std::optional<Profile> decodeRecord(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();

    const QJsonValue id = o.value(QLatin1String("id"));
    const QJsonValue name = o.value(QLatin1String("name"));
    // The shape is checked separately because QUuid::fromString also accepts an identifier in
    // braces.
    if (!id.isString() || !name.isString() || !isCanonicalUuid(id.toString()))
        return std::nullopt;

    Profile p;
    p.id = QUuid::fromString(id.toString());
    p.name = name.toString();

    // A missing member comes back as undefined, not as null, so both are tested below; p.app then
    // keeps its default, claude.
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
        // Profile::dataFolder appends this name to the config folder, so a name such as ".." or
        // "a/b" would point somewhere else.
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
    // The general path below would give "[\n]" for an empty list, one line break short of the
    // format.
    if (profiles.isEmpty())
        return QByteArrayLiteral("[\n\n]");
    QByteArray out("[\n");
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const Profile& p = profiles[i];
        out.append("  {\n");
        // The sorted order is app, folderName, id, name. As name is written for every account, it
        // can always be the one without a comma, whether or not folderName is there.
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

std::optional<QList<Profile>> decode(const QByteArray& bytes, QString* why)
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
    if (!doc.isArray())
        return fail(QStringLiteral("not a JSON list of accounts"));
    QList<Profile> profiles;
    for (const QJsonValue& v : doc.array()) {
        // Accepted records are appended in order, so after two good ones a bad third is reported
        // as account 3.
        auto p = decodeRecord(v);
        if (!p)
            return fail(QStringLiteral("account %1 in the list breaks the rules of the file")
                            .arg(profiles.size() + 1));
        profiles.append(*p);
    }
    return profiles;
}

} // namespace tovali::ProfileFile
