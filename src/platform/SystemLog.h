#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace tovali {

// One logging category per area, for the developer's diagnostics. Debug lines are off unless
// the user turns a category on (QT_LOGGING_RULES="tovali.hotkeys.debug=true"), so a held key or
// a busy pass never floods standard error; information and warnings are on. The lines a user or
// an administrator reads go through SystemLog below. A value from outside goes into these lines
// through SystemLog::value() or name() as well.
inline const QLoggingCategory& lcApp()
{
    static const QLoggingCategory category("tovali.app", QtInfoMsg);
    return category;
}
inline const QLoggingCategory& lcLauncher()
{
    static const QLoggingCategory category("tovali.launcher", QtInfoMsg);
    return category;
}
inline const QLoggingCategory& lcSync()
{
    static const QLoggingCategory category("tovali.sync", QtInfoMsg);
    return category;
}
inline const QLoggingCategory& lcHotKeys()
{
    static const QLoggingCategory category("tovali.hotkeys", QtInfoMsg);
    return category;
}
inline const QLoggingCategory& lcDesign()
{
    static const QLoggingCategory category("tovali.design", QtInfoMsg);
    return category;
}

} // namespace tovali

// The one way out for the "Tovali: …" lines the user or an administrator may read. The
// application installs the system's sink (the system log and standard error); until then, and in
// tests, lines go to standard error.
namespace tovali::SystemLog {

// The characters that would let a name rearrange the text around it on screen: the
// bidirectional controls (embeddings, overrides, isolates and the three marks), which can make
// "txt.exe" show as "exe.txt" or carry the rest of a line along.
inline bool isBidiControl(char16_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Text from outside (names, paths, process arguments) in a line that someone reads: the
// backslash, every control character and every bidirectional control are escaped (\n, \t, \\,
// \xNN, \uNNNN), so such text can neither end a line early, pass itself off as a line of its
// own, nor turn the text around it. With a limit, the text is cut there and ends in "…".
inline QString escaped(QStringView text, qsizetype limit = -1)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (limit >= 0 && out.size() >= limit) {
            out += QChar(0x2026);
            break;
        }
        const char16_t c = text[i].unicode();
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
            out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QChar(u'0'));
        else if (c == 0x2028 || c == 0x2029 || isBidiControl(c)) // line separators, bidi
            out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QChar(u'0'));
        else
            out += text[i];
    }
    return out;
}

// A file name as the file system spells it, which need not be UTF-8: valid UTF-8 reads as
// escaped text, every other byte as \xNN.
inline QString escapedName(QByteArrayView name, qsizetype limit = -1)
{
    QString text;
    qsizetype i = 0;
    while (i < name.size()) {
        const auto b = uchar(name[i]);
        // The length of a well-formed sequence starting here, or 0.
        qsizetype len = b < 0x80                   ? 1
                        : (b >= 0xc2 && b <= 0xdf) ? 2
                        : (b >= 0xe0 && b <= 0xef) ? 3
                        : (b >= 0xf0 && b <= 0xf4) ? 4
                                                   : 0;
        if (len > 1 &&
            (i + len > name.size() || !QByteArrayView(name.data() + i, len).isValidUtf8()))
            len = 0;
        if (len == 0) {
            text += QStringLiteral("\\x%1").arg(uint(b), 2, 16, QChar(u'0'));
            ++i;
            continue;
        }
        const QString piece = QString::fromUtf8(name.data() + i, len);
        // Escaped here already, since the backslashes made above must stay as they are.
        text += escaped(piece);
        i += len;
    }
    if (limit >= 0 && text.size() > limit) {
        text.truncate(limit);
        text += QChar(0x2026);
    }
    return text;
}

// How long a value from outside may be in a log line; longer ones are cut with "…".
constexpr qsizetype kValueLimit = 256;

// A value from outside for a log line: escaped and cut.
inline QString value(QStringView text)
{
    return escaped(text, kValueLimit);
}
inline QString name(QByteArrayView fileName)
{
    return escapedName(fileName, kValueLimit);
}

// Where finished lines go; called under the log's lock, one line at a time.
using Sink = void (*)(const QByteArray& utf8Line);

namespace detail {
inline QMutex mutex;
inline Sink sink = nullptr;
inline QStringList* capture = nullptr;
} // namespace detail

inline void setSink(Sink sink)
{
    QMutexLocker lock(&detail::mutex);
    detail::sink = sink;
}

// Writes one line; the "Tovali: " prefix is added here.
// Values in the text should come through value() or name(); a control character or a
// bidirectional control that still gets here is escaped, so one call is always one line.
inline void write(const QString& text)
{
    QString line = QStringLiteral("Tovali: ");
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029 || isBidiControl(u))
            line += escaped(QStringView(&c, 1));
        else
            line += c;
    }
    const QByteArray utf8 = line.toUtf8();
    QMutexLocker lock(&detail::mutex);
    if (detail::sink) {
        detail::sink(utf8);
    } else {
        std::fprintf(stderr, "%s\n", utf8.constData());
        std::fflush(stderr);
    }
    if (detail::capture)
        detail::capture->append(line);
}

// While one of these lives, every written line is also kept in it, so tests can read what was
// logged. Lines still reach the sink.
class Capture {
public:
    Capture()
    {
        QMutexLocker lock(&detail::mutex);
        detail::capture = &m_lines;
    }
    ~Capture()
    {
        QMutexLocker lock(&detail::mutex);
        if (detail::capture == &m_lines)
            detail::capture = nullptr;
    }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const
    {
        QMutexLocker lock(&detail::mutex);
        return m_lines;
    }

private:
    QStringList m_lines;
};

} // namespace tovali::SystemLog
