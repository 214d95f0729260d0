/*
 * Turns text into single log lines and hands them out one at a time. Callers first pass outside
 * values through the escaping functions, then give the finished text to write, which adds the
 * prefix, escapes what could still break the line, and sends it to the installed sink or, with
 * none set, to standard error. One mutex guards the sink, the capture pointer and the captured
 * lines, so they may be used from several threads.
 */
#include "platform/SystemLog.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace tovali::SystemLog {

namespace {
QMutex mutex;
Sink currentSink = nullptr;
QStringList* capture = nullptr;
} // namespace

bool isBidiControl(char16_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2066 && c <= 0x2069);
}

QString escaped(QStringView text, qsizetype limit)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Counts output characters and is tested before each input character, so an escape is
        // never split: with limit 4, "abc", a newline and "d" give "abc\n…".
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

QString escapedName(QByteArrayView name, qsizetype limit)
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
        // A sequence cut off by the end or malformed counts as no sequence; only its first byte is
        // escaped and decoding resumes at the next, so a final e2 82 becomes \xe2\x82.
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

void setSink(Sink sink)
{
    QMutexLocker lock(&mutex);
    currentSink = sink;
}

void write(const QString& text)
{
    QString line = QStringLiteral("Tovali: ");
    // Backslashes pass unchanged here, since doubling them would spoil escapes already made by
    // value() or name().
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029 || isBidiControl(u))
            line += escaped(QStringView(&c, 1));
        else
            line += c;
    }
    const QByteArray utf8 = line.toUtf8();
    // Held while the sink runs, and not recursive: a sink that calls write would deadlock.
    QMutexLocker lock(&mutex);
    if (currentSink) {
        currentSink(utf8);
    } else {
        std::fprintf(stderr, "%s\n", utf8.constData());
        std::fflush(stderr);
    }
    if (capture)
        capture->append(line);
}

Capture::Capture()
{
    QMutexLocker lock(&mutex);
    capture = &m_lines;
}

Capture::~Capture()
{
    QMutexLocker lock(&mutex);
    // A newer capture may have taken over; it must keep receiving lines when an older one ends.
    if (capture == &m_lines)
        capture = nullptr;
}

QStringList Capture::lines() const
{
    QMutexLocker lock(&mutex);
    return m_lines;
}

} // namespace tovali::SystemLog
