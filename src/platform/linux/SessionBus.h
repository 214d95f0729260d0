#pragma once

#include <QFileInfo>
#include <QString>

namespace tovali {

// True when a session bus can be reached without starting one: a bus named in the environment,
// or the per-user bus socket. Otherwise libdbus would try to autolaunch a bus.
inline bool sessionBusReachable()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace tovali
