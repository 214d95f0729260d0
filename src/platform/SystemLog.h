#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The one way out for the "Tovali: …" lines the user or an administrator may read. The
// application installs the system's sink (the system log and standard error); until then, and in
// tests, lines go to standard error.
namespace tovali::SystemLog {

// The characters that would let a name rearrange the text around it on screen: the
// bidirectional controls (embeddings, overrides, isolates and the three marks), which can make
// "txt.exe" show as "exe.txt" or carry the rest of a line along.
bool isBidiControl(char16_t c);

// Text from outside (names, paths, process arguments) in a line that someone reads: the
// backslash, every control character and every bidirectional control are escaped (\n, \t, \\,
// \xNN, \uNNNN), so such text can neither end a line early, pass itself off as a line of its
// own, nor turn the text around it. With a limit, the text is cut there and ends in "…".
QString escaped(QStringView text, qsizetype limit = -1);

// A file name as the file system spells it, which need not be UTF-8: valid UTF-8 reads as
// escaped text, every other byte as \xNN.
QString escapedName(QByteArrayView name, qsizetype limit = -1);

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

void setSink(Sink sink);

// Writes one line; the "Tovali: " prefix is added here.
// Values in the text should come through value() or name(); a control character or a
// bidirectional control that still gets here is escaped, so one call is always one line.
void write(const QString& text);

// While one of these lives, every written line is also kept in it, so tests can read what was
// logged. Lines still reach the sink.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    QStringList lines() const;

private:
    QStringList m_lines;
};

} // namespace tovali::SystemLog
