#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace tovali {

// One logging category per area, for the developer's diagnostics (QT_LOGGING_RULES turns them
// on and off). The lines a user or an administrator reads go through SystemLog below.
inline const QLoggingCategory& lcApp()
{
    static const QLoggingCategory category("tovali.app");
    return category;
}
inline const QLoggingCategory& lcLauncher()
{
    static const QLoggingCategory category("tovali.launcher");
    return category;
}
inline const QLoggingCategory& lcSync()
{
    static const QLoggingCategory category("tovali.sync");
    return category;
}
inline const QLoggingCategory& lcHotKeys()
{
    static const QLoggingCategory category("tovali.hotkeys");
    return category;
}
inline const QLoggingCategory& lcDesign()
{
    static const QLoggingCategory category("tovali.design");
    return category;
}

} // namespace tovali

// The one way out for the "Tovali: …" lines the user or an administrator may read. The
// application installs the system's sink (the system log and standard error); until then, and in
// tests, lines go to standard error.
namespace tovali::SystemLog {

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
inline void write(const QString& text)
{
    const QString line = QStringLiteral("Tovali: ") + text;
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
