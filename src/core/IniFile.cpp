/*
 * Turns INI text in QSettings' form into ordered entries and back. parse cuts the data into
 * logical lines with nextLine, keeps the current group, unescapes key and value and hands each
 * pair to put; toBytes regroups the entries and escapes them again. Values stay as unescaped text,
 * and only value() gives them a type, with a leading "@" marking text that is not plain. m_index
 * maps each normalized key to its position in m_entries, so the two have to change together.
 */
#include "core/IniFile.h"

#include <QLocale>
#include <QStringDecoder>

#include <cmath>

namespace tovali {

namespace {

// The reading follows QSettings' own INI reader step by step, so that what it makes of an odd
// file (a quote left open, a comment after a value, a backslash before a line break) is what
// QSettings made of it when the file was written.

bool isSpace(char c)
{
    // Line breaks count as space, so skipping the space before a line also skips blank lines.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    // The characters at which nextLine has to decide something; it runs over all others without a
    // look.
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The range test has to come before the cast, which drops the upper byte: U+0141 would otherwise
// pass as 0x41, the digit "A".
bool isHexDigit(char16_t c)
{
    return c < 0x80 && hexValue(char(c)) >= 0;
}

int octValue(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// Offsets count from the start of the whole data, so parse subtracts start before it indexes into
// the line's own text.
struct Line {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1; // the first '=' outside quotes, from the start of the data
};

// The next logical line from pos on: blank lines and comment lines are skipped, a line ends at a
// line break or a ';' outside quotes, and a backslash carries the line over a break.
bool nextLine(QByteArrayView data, qsizetype& pos, Line& line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    line.start = pos;
    while (line.start < size && isSpace(data[line.start]))
        ++line.start;

    qsizetype i = line.start;
    while (i < size) {
        char c = data[i];
        while (!isSpecial(c)) {
            // Data that ends without a line break still closes its last line.
            if (++i == size)
                goto done;
            c = data[i];
        }
        ++i;
        if (c == '=') {
            // Later ones belong to the value: "a=b=c" is the key "a" with the value "b=c".
            if (!inQuotes && line.equals == -1)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == line.start + 1) {
                ++line.start;
            } else if (!inQuotes) {
                // The break is left for the next call, which skips it as leading space. Inside
                // quotes a break does not end the line.
                --i;
                goto done;
            }
        } else if (c == '\\') {
            // The character after a backslash is consumed unseen, so an escaped quote does not
            // toggle inQuotes and an escaped ';' does not end the line. A two-character line break
            // counts as one.
            if (i < size) {
                const char escaped = data[i++];
                if (i < size) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            // A ';' at the very start makes the line a comment. It is passed over together with
            // the space after it, and the same call goes on with the line that follows.
            if (i == line.start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isSpace(data[i]))
                    ++i;
                line.start = i;
            } else if (!inQuotes) {
                // Stepping back lets the next call start at the ';' and skip the rest as a
                // comment: "a=1 ; note" yields "a=1 " here.
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    line.length = i - line.start;
    // Every other way out leaves at least one character, so an empty line means the data is used
    // up.
    return line.length > 0;
}

// A key or group name: "\" stands for "/", "%XX" and "%UXXXX" for one UTF-16 unit.
QString unescapedKey(QByteArrayView bytes)
{
    // Decoding comes first, so the escapes are counted in UTF-16 units: "a\b%20c" becomes "a/b c".
    const QString decoded = QString::fromUtf8(bytes);
    const qsizetype size = decoded.size();
    QString out;
    out.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const char16_t c = decoded[i].unicode();
        if (c == u'\\') {
            out += u'/';
            ++i;
            continue;
        }
        // A '%' at the very end has no digits to take and stands for itself.
        if (c != u'%' || i == size - 1) {
            out += QChar(c);
            ++i;
            continue;
        }
        qsizetype first = i + 1;
        int digits = 2;
        if (decoded[i + 1] == u'U') {
            ++first;
            digits = 4;
        }
        // With too few characters left, only the '%' is taken literally; what follows is read as
        // ordinary text, as it is after digits that do not convert.
        if (first + digits > size) {
            out += u'%';
            ++i;
            continue;
        }
        bool ok = false;
        // The same conversion QSettings uses, so the odd cases ("%U+0041") agree as well.
        const char16_t unit = QStringView(decoded).sliced(first, digits).toUShort(&ok, 16);
        if (!ok) {
            out += u'%';
            ++i;
            continue;
        }
        out += QChar(unit);
        i = first + digits;
    }
    return out;
}

void appendEscapedKey(const QString& key, QByteArray& out)
{
    // The inverse of unescapedKey: "é" becomes "%E9" and "€" becomes "%U20AC". A real backslash is
    // written as "%5C", since a bare one would be read back as a slash.
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const QChar qc : key) {
        uint c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xff) {
            out += '%';
            out += kHex[c / 16];
            out += kHex[c % 16];
        } else {
            out += "%U";
            char digits[4];
            // Filled from the last digit backwards: 0x20AC gives C, A, 0 and then 2.
            for (int j = 3; j >= 0; --j, c >>= 4)
                digits[j] = kHex[c % 16];
            out.append(digits, 4);
        }
    }
}

void chopTrailingSpaces(QString& s, qsizetype limit)
{
    // Characters below limit came from escapes or quotes and stay even when they are blanks.
    qsizetype n = s.size() - 1;
    while (n >= limit && (s[n] == u' ' || s[n] == u'\t'))
        s.truncate(n--);
}

// A value: backslash escapes (C's, "\x" hex and octal), double quotes that keep spaces and
// commas, and commas outside quotes that make a list. Text between escapes is UTF-8.
struct ValueReader {
    // The decoder carries state from one piece to the next, so a reader serves a single value.
    QByteArrayView bytes;
    QStringDecoder fromUtf8{QStringDecoder::Utf8};

    // Returns true when an outside comma made the value a list, with the parts in list; otherwise
    // the whole value is in text. text also holds the part being read, so it has to come in empty.
    bool read(QString& text, QStringList& list)
    {
        bool isList = false;
        bool inQuotes = false;
        // Set once the current part has contained a quote; its end is then not trimmed.
        bool quoted = false;
        const qsizetype size = bytes.size();
        qsizetype i = 0;
        qsizetype chopLimit = 0;

        const auto skipSpaces = [&] {
            while (i < size && (bytes[i] == ' ' || bytes[i] == '\t'))
                ++i;
        };
        // Reads digits of an escape while they come; the unit wraps at 16 bits as QSettings' does.
        const auto readNumber = [&](char16_t unit, int base) {
            // Takes as many digits as come, without a limit: "\x12345" wraps to 0x2345. This is
            // why appendEscapedString also escapes a hex digit that follows a numeric escape.
            while (i < size) {
                const int d = base == 16 ? hexValue(bytes[i]) : octValue(bytes[i]);
                if (d < 0)
                    break;
                unit = char16_t(unit * base + d);
                ++i;
            }
            text += QChar(unit);
        };

        skipSpaces();
        chopLimit = text.size();
        while (i < size) {
            switch (bytes[i]) {
            case '\\': {
                ++i;
                // A lone backslash at the end is dropped. Jumping to end passes over the trimming,
                // here and after a numeric escape that closes the value.
                if (i >= size)
                    goto end;
                const char c = bytes[i++];
                static constexpr char kCodes[][2] = {
                    {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                    {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
                bool simple = false;
                for (const auto& code : kCodes) {
                    if (c == code[0]) {
                        text += QLatin1Char(code[1]);
                        simple = true;
                        break;
                    }
                }
                if (simple) {
                    // Raising the limit protects what the escape produced: in "a\t" followed by
                    // two blanks, the blanks go and the tab stays.
                    chopLimit = text.size();
                    break;
                }
                // "\x" with no hex digit behind it adds nothing to the text.
                if (c == 'x') {
                    if (i >= size)
                        goto end;
                    if (hexValue(bytes[i]) >= 0) {
                        readNumber(0, 16);
                        if (i >= size)
                            goto end;
                    }
                } else if (octValue(c) >= 0) {
                    // The first digit is already consumed, so it is the starting value: "\101"
                    // goes 1, 8, 65 and gives "A". "\0" comes this way too, as it is not in
                    // kCodes.
                    readNumber(char16_t(octValue(c)), 8);
                    if (i >= size)
                        goto end;
                } else if (c == '\n' || c == '\r') {
                    // A line carried over: the break is dropped.
                    if (i < size && (bytes[i] == '\n' || bytes[i] == '\r') && bytes[i] != c)
                        ++i;
                }
                // Any other escaped character is dropped.
                chopLimit = text.size();
                break;
            }
            case '"':
                ++i;
                quoted = true;
                inQuotes = !inQuotes;
                // Blanks after a closing quote are dropped at once, while those inside stay. Text
                // may go on behind it: "a" in quotes followed by a blank and b reads as "ab".
                if (!inQuotes) {
                    skipSpaces();
                    chopLimit = text.size();
                }
                break;
            case ',':
                // Finishes one part and resets the state for the next. Nothing between two commas
                // gives an empty part, so "a,,b" has three.
                if (!inQuotes) {
                    if (!quoted)
                        chopTrailingSpaces(text, chopLimit);
                    if (!isList) {
                        isList = true;
                        list.clear();
                    }
                    list.append(text);
                    text.clear();
                    quoted = false;
                    ++i;
                    skipSpaces();
                    chopLimit = text.size();
                    break;
                }
                [[fallthrough]];
            default: {
                // Starting at i + 1 takes the current byte whatever it is, which lets a comma
                // inside quotes through as text and keeps the loop moving. The stopping bytes are
                // ASCII and never occur inside a multi-byte UTF-8 character, so no valid character
                // is cut in two.
                qsizetype j = i + 1;
                while (j < size && bytes[j] != '\\' && bytes[j] != '"' && bytes[j] != ',')
                    ++j;
                text += fromUtf8(bytes.sliced(i, j - i));
                i = j;
            }
            }
        }
        if (!quoted)
            chopTrailingSpaces(text, chopLimit);
    end:
        // No comma follows the last part, so it is added here; "a," therefore ends with an empty
        // part.
        if (isList)
            list.append(text);
        return isList;
    }
};

// QSettings' escaping of one string: C escapes for control characters, quotes around a value
// with ';', ',' or '=' or with a space at either end, UTF-8 otherwise. Its binary forms keep to
// Latin-1 escapes. Where QSettings would turn half a surrogate pair into '?', it is written as an
// escape here, which QSettings reads back as the same unit.
void appendEscapedString(const QString& s, QByteArray& out)
{
    const bool utf8 =
        !(s.startsWith(QLatin1String("@ByteArray(")) || s.startsWith(QLatin1String("@Variant(")) ||
          s.startsWith(QLatin1String("@DateTime(")));
    // out already holds the key and '=', so the quotes have to go in at this position, not at the
    // front.
    const qsizetype start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    const auto hexEscape = [&](uint c) {
        out += "\\x";
        out += QByteArray::number(c, 16);
    };
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c == u';' || c == u',' || c == u'=')
            needsQuotes = true;
        // The reader would join a following hex digit to the escape before it. U+0001 and then "f"
        // is written "\x1\x66", because "\x1f" would come back as one character. The flag stays
        // set here, since this digit is now an escape as well.
        if (escapeNextIfDigit && isHexDigit(c)) {
            hexEscape(c);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case u'\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case u'\a':
            out += "\\a";
            break;
        case u'\b':
            out += "\\b";
            break;
        case u'\f':
            out += "\\f";
            break;
        case u'\n':
            out += "\\n";
            break;
        case u'\r':
            out += "\\r";
            break;
        case u'\t':
            out += "\\t";
            break;
        case u'\v':
            out += "\\v";
            break;
        case u'"':
        case u'\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1f || (c >= 0x7f && !utf8)) {
                hexEscape(c);
                escapeNextIfDigit = true;
            } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                // Both halves are converted together, as half a pair has no UTF-8 form of its own.
                out += QStringView(s).sliced(i, 2).toUtf8();
                ++i;
            } else if (QChar::isSurrogate(c)) {
                hexEscape(c);
                escapeNextIfDigit = true;
            } else {
                out += QStringView(s).sliced(i, 1).toUtf8();
            }
        }
    }
    // Unquoted, "a,b" would be read back as a list, ';' would start a comment and blanks at the
    // ends would be lost. The size test keeps an empty string from being indexed.
    if (needsQuotes ||
        (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// A key as QSettings' API sees it: no slash at either end, none doubled.
QString normalizedKey(const QString& key)
{
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        // Dropping a slash at the start or after another one turns "/a//b/" into "a/b/"; the last
        // one goes below.
        if (c == u'/' && (out.isEmpty() || out.endsWith(u'/')))
            continue;
        out += c;
    }
    if (out.endsWith(u'/'))
        out.chop(1);
    return out;
}

// QSettings' plain text of a value Tovali reads; absent for the other types.
std::optional<QString> textOf(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return v.toString();
    default:
        return std::nullopt;
    }
}

// A plain value read the way Tovali stores it: text that a boolean or a number writes as exactly
// this is that boolean or number; anything else is a string.
QVariant plainValue(const QString& s)
{
    if (s == QLatin1String("true"))
        return true;
    if (s == QLatin1String("false"))
        return false;
    if (s.isEmpty() || s.size() > 32)
        return s;
    const QChar first = s[0];
    // Words such as "inf" and "nan", and numbers with a leading '+', stay strings.
    if (first != u'-' && first != u'.' && !first.isDigit())
        return s;
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    // Only text that the number would print again counts, so "007" stays a string. 3000000000 does
    // not fit an int and comes back as a 64-bit value.
    if (ok && QString::number(n) == s)
        return n == int(n) ? QVariant(int(n)) : QVariant(n);
    // The same round trip as for integers: "1.5" is a number, while "1.50" stays a string.
    const double d = s.toDouble(&ok);
    if (ok && std::isfinite(d) && QString::number(d, 'g', QLocale::FloatingPointShortest) == s)
        return d;
    return s;
}

} // namespace

std::optional<IniFile> IniFile::parse(QByteArrayView data, QString* error)
{
    // A UTF-8 byte order mark would otherwise become part of the first key or hide the '[' of the
    // first group.
    if (data.startsWith("\xef\xbb\xbf"))
        data = data.sliced(3);
    IniFile file;
    QString group; // with its trailing slash; empty at the top
    qsizetype pos = 0;
    qsizetype lineNumber = 1;
    qsizetype counted = 0; // how far lineNumber has counted
    std::optional<QString> problem;
    Line line;
    while (nextLine(data, pos, line)) {
        const QByteArrayView text = data.sliced(line.start, line.length);
        // Counting goes on from where it last stopped, so no part of the data is counted twice. It
        // ends at the first problem, the only one reported; later lines are still read, but the
        // result is dropped.
        if (!problem) {
            lineNumber += data.sliced(counted, line.start - counted).count('\n');
            counted = line.start;
        }
        if (text.startsWith('[')) {
            // nextLine ends a line at ';' even inside brackets, so "[a;b]" arrives as "[a" and
            // counts as never closed. Text after the ']' is ignored.
            qsizetype close = text.indexOf(']');
            if (close < 0) {
                if (!problem)
                    problem = QStringLiteral("line %1 opens a group that is never closed")
                                  .arg(lineNumber);
                close = text.size();
            }
            const QByteArrayView name = text.first(close).sliced(1).trimmed();
            // Keys under "[General]", in any letter case, live at the top without a prefix.
            if (name.compare("general", Qt::CaseInsensitive) == 0) {
                group.clear();
            } else {
                // "%General" stands for a group that is really called "General".
                group = name.compare("%general", Qt::CaseInsensitive) == 0
                            ? QString::fromLatin1(name.sliced(1))
                            : unescapedKey(name);
                group += u'/';
            }
            continue;
        }
        // One such line makes the whole parse fail; no partial result is returned.
        if (line.equals < 0) {
            if (!text.startsWith(';') && !problem)
                problem = QStringLiteral("line %1 is not a key=value line").arg(lineNumber);
            continue;
        }
        const qsizetype equals = line.equals - line.start;
        Text value;
        QString single;
        ValueReader reader{text.sliced(equals + 1)};
        value.list = reader.read(single, value.parts);
        // The reader fills parts only for a list. A plain value always gets one part, so "a=" is
        // an empty string.
        if (!value.list)
            value.parts = {single};
        // Trimming comes before unescaping, so a blank written as "%20" at the end of a key
        // survives.
        const QString key = group + unescapedKey(text.first(equals).trimmed());
        const QString normal = normalizedKey(key);
        // The last argument tells put whether the file spelt the key in its normal form; a doubled
        // slash, for example, makes it false.
        file.put(normal, std::move(value), normal == key);
    }
    if (problem) {
        if (error)
            *error = *problem;
        return std::nullopt;
    }
    return file;
}

QByteArray IniFile::toBytes() const
{
    // Groups in the order they first appear, each with its keys in order.
    QStringList groups;
    // A hash has no order of its own, so groups keeps the order and this only finds the members.
    QHash<QString, QList<qsizetype>> members;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const QString& key = m_entries[i].key;
        // Only the first slash splits: "a/b/c" goes into group "a" as "b\c". Normalized keys never
        // start with a slash, so an empty group means the top level.
        const qsizetype slash = key.indexOf(u'/');
        const QString group = slash < 0 ? QString() : key.left(slash);
        auto it = members.find(group);
        if (it == members.end()) {
            groups.append(group);
            it = members.insert(group, {});
        }
        it->append(i);
    }

    QByteArray out;
    for (const QString& group : groups) {
        if (!out.isEmpty())
            out += '\n';
        if (group.isEmpty()) {
            out += "[General]";
        } else {
            out += '[';
            // Without the '%', parse would take the group for the top level and its keys would
            // lose their prefix.
            if (group.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0)
                out += '%';
            appendEscapedKey(group, out);
            out += ']';
        }
        out += '\n';
        for (const qsizetype i : members.value(group)) {
            const Entry& e = m_entries[i];
            appendEscapedKey(group.isEmpty() ? e.key : e.key.sliced(group.size() + 1), out);
            out += '=';
            if (!e.text.list) {
                appendEscapedString(e.text.parts.value(0), out);
            } else if (e.text.parts.isEmpty()) {
                out += "@Invalid()";
            } else {
                for (qsizetype p = 0; p < e.text.parts.size(); ++p) {
                    // The reader skips the blank after the comma. A part that itself begins with a
                    // blank is quoted, so nothing is lost.
                    if (p != 0)
                        out += ", ";
                    appendEscapedString(e.text.parts[p], out);
                }
            }
            out += '\n';
        }
    }
    return out;
}

QStringList IniFile::keys() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        out.append(e.key);
    return out;
}

std::optional<QVariant> IniFile::value(const QString& key) const
{
    const auto it = m_index.constFind(normalizedKey(key));
    if (it == m_index.cend())
        return std::nullopt;
    const Text& text = m_entries[*it].text;
    // A list is reported as absent, yet its entry stays and toBytes writes it out again.
    if (text.list)
        return std::nullopt;
    const QString& s = text.parts.value(0);
    if (!s.startsWith(u'@'))
        return plainValue(s);
    // The doubled sign stands for one: "@@home" is the string "@home". Such text is never tried as
    // a number.
    if (s.startsWith(QLatin1String("@@")))
        return QVariant(s.sliced(1));
    if (s.endsWith(u')')) {
        // 11 is the length of "@ByteArray(" and chopped(1) takes off the ")". Latin-1 turns each
        // unit back into one byte.
        if (s.startsWith(QLatin1String("@ByteArray(")))
            return QVariant(QStringView(s).sliced(11).chopped(1).toLatin1());
        if (s.startsWith(QLatin1String("@String(")))
            return QVariant(s.sliced(8).chopped(1));
        if (s == QLatin1String("@Invalid()"))
            return std::nullopt;
        // These forms are not decoded; absent keeps callers from getting their raw text as a
        // string.
        for (const char* form : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point("}) {
            if (s.startsWith(QLatin1String(form)))
                return std::nullopt;
        }
    }
    return QVariant(s);
}

void IniFile::setValue(const QString& key, const QVariant& value)
{
    QString s;
    if (value.metaType().id() == QMetaType::QByteArray) {
        // Latin-1 maps every byte to one unit, so bytes above 0x7f survive and are later written
        // as "\x" escapes.
        s = QStringLiteral("@ByteArray(") + QString::fromLatin1(value.toByteArray()) + u')';
    } else if (!value.isValid()) {
        s = QStringLiteral("@Invalid()");
    } else {
        // The type is not stored: the string "42" and the number 42 become the same text, and
        // value() returns an int for both.
        s = textOf(value).value_or(value.toString());
        // The NUL test comes first, so a string that also starts with '@' is only wrapped, which
        // value() undoes in one step.
        if (s.contains(QChar(0)))
            s = QStringLiteral("@String(") + s + u')';
        else if (s.startsWith(u'@'))
            s.prepend(u'@');
    }
    put(normalizedKey(key), Text{{s}, false});
}

void IniFile::remove(const QString& key)
{
    const QString k = normalizedKey(key);
    // The slash limits the match to real children: removing "a" takes "a/b" along but leaves "ab".
    // An empty key, or one of slashes alone, removes everything.
    const QString below = k + u'/';
    const auto gone = [&](const Entry& e) {
        return e.key == k || (!k.isEmpty() && e.key.startsWith(below)) || k.isEmpty();
    };
    if (m_entries.removeIf(gone) == 0)
        return;
    // Every entry behind a removed one has moved up, so the stored positions are built anew.
    m_index.clear();
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries[i].key, i);
}

bool IniFile::operator==(const IniFile& other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    // Keys are unique, so with equal sizes it is enough to find each entry in the other file.
    // Order and spelling of the keys do not count.
    for (const Entry& e : m_entries) {
        const auto it = other.m_index.constFind(e.key);
        if (it == other.m_index.cend() || !(other.m_entries[*it].text == e.text))
            return false;
    }
    return true;
}

void IniFile::put(const QString& key, Text text, bool spelt)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.cend()) {
        // The size has to be read before the append, when it is the position the new entry will
        // get.
        m_index.insert(key, m_entries.size());
        m_entries.append(Entry{key, std::move(text), spelt});
        return;
    }
    // The later of two keys wins, unless only the earlier was spelt as it is kept.
    Entry& e = m_entries[*it];
    if (e.spelt && !spelt)
        return;
    // Replacing the text in place lets the key keep its position, and so its place in the written
    // file.
    e.text = std::move(text);
    e.spelt = spelt;
}

} // namespace tovali
