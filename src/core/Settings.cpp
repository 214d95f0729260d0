#include "core/Settings.h"

#include "core/UserDefaults.h"

namespace tovali {

namespace {
const QString kShareSessions = QStringLiteral("shareSessions");
const QString kShowNameInMenuBar = QStringLiteral("showNameInMenuBar");
const QString kForceClassicTheme = QStringLiteral("forceClassicTheme");
} // namespace

Settings::Settings(QObject* parent) : Settings(UserDefaults::standard(), parent) {}

Settings::Settings(UserDefaults& defaults, QObject* parent) : QObject(parent), m_d(defaults)
{
    m_d.registerDefaults({{kShareSessions, true}, {kShowNameInMenuBar, true}});
    m_shareSessions = m_d.boolForKey(kShareSessions);
    m_showNameInMenuBar = m_d.boolForKey(kShowNameInMenuBar);
}

void Settings::setShareSessions(bool on)
{
    m_shareSessions = on;
    emit shareSessionsChanged(on);
    m_d.set(kShareSessions, on);
}

void Settings::setShowNameInMenuBar(bool on)
{
    m_showNameInMenuBar = on;
    emit showNameInMenuBarChanged(on);
    m_d.set(kShowNameInMenuBar, on);
}

bool Settings::forceClassicTheme() const
{
    return m_d.boolForKey(kForceClassicTheme);
}

} // namespace tovali
