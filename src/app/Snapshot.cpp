#include "app/Debug.h"

#include "platform/SystemLog.h"

namespace tovali::Debug {

// Not built yet: it says so and fails, rather than pretend.
bool snapshot(const QString&)
{
    SystemLog::write(QStringLiteral("--snapshot is not available in this build yet"));
    return false;
}

} // namespace tovali::Debug
