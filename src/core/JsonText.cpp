/*
 * Writes strings as JSON literals one UTF-8 byte at a time, and reads whole files through
 * QJsonDocument, folding its parse error into one line of text. The two functions share no state.
 */
#include "core/JsonText.h"

namespace tovali::JsonText {

void appendString(QByteArray& out, const QString& s)
{
    out.append('"');
    const QByteArray utf8 = s.toUtf8();
    for (const char ch : utf8) {
        // Unsigned, because bytes of non-ASCII characters (0x80 and up) would be negative in a
        // signed char, pass the test below 0x20 and be escaped one by one.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '/':
            out.append("\\/");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (c < 0x20) {
                static constexpr char kHex[] = "0123456789abcdef";
                const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
                out.append(escape, sizeof escape);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

std::optional<QJsonDocument> parse(const QByteArray& bytes, QString* why)
{
    QJsonParseError error;
    QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError)
        return doc;
    if (why)
        *why = QStringLiteral("not JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset);
    return std::nullopt;
}

} // namespace tovali::JsonText
