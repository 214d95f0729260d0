#include "core/Settings.h"

#include "platform/Defaults.h"

namespace tovali {

namespace {
const QString kShareSessions = QStringLiteral("shareSessions");
const QString kShowNameInTray = QStringLiteral("showNameInMenuBar");
} // namespace

Settings::Settings(Defaults& defaults, QObject* parent) : QObject(parent), m_d(defaults)
{
    m_d.registerDefaults({{kShareSessions, true}, {kShowNameInTray, true}});
    m_shareSessions = m_d.boolForKey(kShareSessions);
    m_showNameInTray = m_d.boolForKey(kShowNameInTray);
}

void Settings::setShareSessions(bool on)
{
    m_shareSessions = on;
    emit shareSessionsChanged(on);
    m_d.set(kShareSessions, on);
}

void Settings::setShowNameInTray(bool on)
{
    m_showNameInTray = on;
    emit showNameInTrayChanged(on);
    m_d.set(kShowNameInTray, on);
}

} // namespace tovali
