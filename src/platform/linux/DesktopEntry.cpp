#include "platform/linux/DesktopEntry.h"

#include "platform/RegularFile.h"

namespace tovali {

std::optional<DesktopEntry> DesktopEntry::read(const QString& path, QString* error)
{
    // Entries are often links into a package's own folder, so links are followed.
    const RegularFile::Read file = RegularFile::read(path, kFileLimit);
    if (!file.ok()) {
        if (error)
            *error = file.error.isEmpty() ? QStringLiteral("it is gone") : file.error;
        return std::nullopt;
    }
    return parse(file.bytes);
}

std::optional<DesktopEntry> DesktopEntry::parse(const QByteArray& contents)
{
    DesktopEntry entry;
    bool inGroup = false;
    bool sawGroup = false;
    const QString text = QString::fromUtf8(contents);
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inGroup = line == u"[Desktop Entry]";
            sawGroup = sawGroup || inGroup;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toString();
        // The first occurrence of a key counts; later duplicates are a broken file's noise.
        if (!entry.values.contains(key))
            entry.values.insert(key, line.mid(eq + 1).trimmed().toString());
    }
    if (!sawGroup)
        return std::nullopt;
    return entry;
}

QString DesktopEntry::unescape(const QString& raw)
{
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c != u'\\' || i + 1 == raw.size()) {
            out.append(c);
            continue;
        }
        const QChar n = raw[++i];
        switch (n.unicode()) {
        case 's':
            out.append(u' ');
            break;
        case 'n':
            out.append(u'\n');
            break;
        case 't':
            out.append(u'\t');
            break;
        case 'r':
            out.append(u'\r');
            break;
        case '\\':
            out.append(u'\\');
            break;
        default: // Not a general escape: left for the Exec quoting rules to read.
            out.append(c);
            out.append(n);
        }
    }
    return out;
}

QString DesktopEntry::string(const QString& key) const
{
    return unescape(values.value(key));
}

bool DesktopEntry::boolean(const QString& key) const
{
    return values.value(key) == QLatin1String("true");
}

namespace {

struct Word {
    QString text;
    bool quoted = false;    // held a quoted part, so it stands even when empty
    bool fieldCode = false; // held a field code
};

// Removes field codes from one piece of a word; false for an unknown code.
bool appendExpanded(Word& word, QStringView piece)
{
    static const QString known = QStringLiteral("fFuUdDnNickvm");
    for (qsizetype i = 0; i < piece.size(); ++i) {
        if (piece[i] != u'%') {
            word.text.append(piece[i]);
            continue;
        }
        if (i + 1 == piece.size())
            return false;
        const QChar code = piece[++i];
        if (code == u'%')
            word.text.append(u'%');
        else if (known.contains(code))
            word.fieldCode = true;
        else
            return false;
    }
    return true;
}

} // namespace

std::optional<QStringList> DesktopEntry::parseExec(const QString& rawValue)
{
    const QString s = unescape(rawValue);
    QList<Word> words;
    Word current;
    bool inWord = false;
    QString piece;

    auto flushPiece = [&]() {
        const bool ok = appendExpanded(current, piece);
        piece.clear();
        return ok;
    };
    auto endWord = [&]() {
        if (inWord)
            words.append(current);
        current = Word{};
        inWord = false;
    };

    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u' ' || c == u'\t' || c == u'\n') {
            if (!flushPiece())
                return std::nullopt;
            endWord();
            continue;
        }
        inWord = true;
        if (c == u'"') {
            if (!flushPiece())
                return std::nullopt;
            current.quoted = true;
            // Inside quotes a backslash escapes ", `, $ and itself; everything else, $(…) and
            // backticks included, stays literal text, since no shell ever reads it.
            ++i;
            bool closed = false;
            for (; i < s.size(); ++i) {
                const QChar q = s[i];
                if (q == u'"') {
                    closed = true;
                    break;
                }
                if (q == u'\\') {
                    if (i + 1 == s.size())
                        return std::nullopt;
                    const QChar n = s[i + 1];
                    if (n == u'"' || n == u'`' || n == u'$' || n == u'\\') {
                        piece.append(n);
                        ++i;
                        continue;
                    }
                }
                piece.append(q);
            }
            if (!closed || !flushPiece())
                return std::nullopt;
            continue;
        }
        if (c == u'\\') {
            // Outside quotes the rules ask for quoting; a lone backslash escape is read the way
            // a shell would, which is what the author of such a line meant.
            if (i + 1 == s.size())
                return std::nullopt;
            piece.append(s[++i]);
            continue;
        }
        piece.append(c);
    }
    if (!flushPiece())
        return std::nullopt;
    endWord();

    QStringList argv;
    for (const Word& w : words) {
        if (w.text.isEmpty() && w.fieldCode && !w.quoted)
            continue; // a word that was only a field code, such as %U
        argv.append(w.text);
    }
    if (argv.isEmpty() || argv.first().isEmpty())
        return std::nullopt;
    return argv;
}

} // namespace tovali
