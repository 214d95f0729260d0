/*
 * Copies each log line to syslog and stderr once installSystemLog() has run.
 */
#include "platform/linux/LinuxPlatform.h"

#include "platform/SystemLog.h"

#include <cstdio>
#include <syslog.h>

namespace tovali {

namespace {

void toSystemLog(const QByteArray& line)
{
    // Passed as an argument, so a % in the line is not read as a format.
    syslog(LOG_NOTICE, "%s", line.constData());
    std::fprintf(stderr, "%s\n", line.constData());
    std::fflush(stderr);
}

} // namespace

void installSystemLog()
{
    openlog("tovali", LOG_PID, LOG_USER);
    SystemLog::setSink(&toSystemLog);
}

} // namespace tovali
