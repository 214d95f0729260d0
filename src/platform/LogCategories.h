#pragma once

#include <QLoggingCategory>

namespace tovali {

// One logging category per area, for the developer's diagnostics. Debug lines are off unless
// the user turns a category on (QT_LOGGING_RULES="tovali.hotkeys.debug=true"), so a held key or
// a busy pass never floods standard error; information and warnings are on. The lines a user or
// an administrator reads go through SystemLog (platform/SystemLog.h). A value from outside goes
// into these lines through SystemLog::value() or name() as well.
inline const QLoggingCategory& lcApp()
{
    static const QLoggingCategory category("tovali.app", QtInfoMsg);
    return category;
}
inline const QLoggingCategory& lcLauncher()
{
    static const QLoggingCategory category("tovali.launcher", QtInfoMsg);
    return category;
}
inline const QLoggingCategory& lcSync()
{
    static const QLoggingCategory category("tovali.sync", QtInfoMsg);
    return category;
}
inline const QLoggingCategory& lcHotKeys()
{
    static const QLoggingCategory category("tovali.hotkeys", QtInfoMsg);
    return category;
}
inline const QLoggingCategory& lcDesign()
{
    static const QLoggingCategory category("tovali.design", QtInfoMsg);
    return category;
}

} // namespace tovali
