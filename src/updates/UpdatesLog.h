#pragma once

#include <QLoggingCategory>

namespace tovali {

// The updater's diagnostics for the developer ("tovali.updates"); debug lines only when the
// user turns them on (QT_LOGGING_RULES).
inline const QLoggingCategory& lcUpdates()
{
    static const QLoggingCategory category("tovali.updates", QtInfoMsg);
    return category;
}

} // namespace tovali
