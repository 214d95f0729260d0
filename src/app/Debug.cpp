#include "app/Debug.h"

#include "platform/SystemLog.h"

namespace tovali::Debug {

namespace {
// The diagnostics that this build does not have yet say so and fail, rather than pretend.
bool notBuilt(const char* option)
{
    SystemLog::write(QStringLiteral("Tovali: %1 is not available in this build yet")
                         .arg(QLatin1String(option)));
    return false;
}
} // namespace

void printStatus()
{
    notBuilt("--print-status");
}

bool selfTestSync()
{
    return notBuilt("--selftest-sync");
}

bool selfTestLaunch(AppKind)
{
    return notBuilt("--selftest-launch");
}

bool snapshot(const QString&)
{
    return notBuilt("--snapshot");
}

} // namespace tovali::Debug
