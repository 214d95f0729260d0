#include "platform/SystemLog.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>
#include <syslog.h>

namespace tovali::SystemLog {

namespace {
QMutex g_mutex;
Capture* g_capture = nullptr;
bool g_opened = false;
} // namespace

void write(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    QMutexLocker lock(&g_mutex);
    if (!g_opened) {
        openlog("tovali", LOG_PID, LOG_USER);
        g_opened = true;
    }
    syslog(LOG_NOTICE, "%s", utf8.constData());
    std::fprintf(stderr, "%s\n", utf8.constData());
    std::fflush(stderr);
    if (g_capture)
        g_capture->m_lines.append(line);
}

Capture::Capture()
{
    QMutexLocker lock(&g_mutex);
    g_capture = this;
}

Capture::~Capture()
{
    QMutexLocker lock(&g_mutex);
    if (g_capture == this)
        g_capture = nullptr;
}

QStringList Capture::lines() const
{
    QMutexLocker lock(&g_mutex);
    return m_lines;
}

} // namespace tovali::SystemLog
