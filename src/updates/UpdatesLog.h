#pragma once

#include <QLoggingCategory>

namespace tovali {

// The updater's diagnostics for the developer ("tovali.updates").
inline const QLoggingCategory& lcUpdates()
{
    static const QLoggingCategory category("tovali.updates");
    return category;
}

} // namespace tovali
