/*
 * Keeps three on/off preferences in memory, reading them once at construction and passing each
 * later change on to listeners and the defaults store.
 */
#include "core/Settings.h"

#include "platform/Defaults.h"

namespace tovali {

namespace {
const QString kShareSessions = QStringLiteral("shareSessions");
const QString kShowNameInTray = QStringLiteral("showNameInMenuBar");
const QString kShowAccountsInMenu = QStringLiteral("showAccountsInAppsMenu");
} // namespace

Settings::Settings(Defaults& defaults, QObject* parent) : QObject(parent), m_d(defaults)
{
    // Registered before the reads below, so that a key with no stored value can read as true.
    m_d.registerDefaults(
        {{kShareSessions, true}, {kShowNameInTray, true}, {kShowAccountsInMenu, true}});
    m_shareSessions = m_d.boolForKey(kShareSessions);
    m_showNameInTray = m_d.boolForKey(kShowNameInTray);
    m_showAccountsInMenu = m_d.boolForKey(kShowAccountsInMenu);
}

void Settings::setShowAccountsInMenu(bool on)
{
    // Set before the signal, so a directly connected slot that calls the getter already sees the
    // new value.
    m_showAccountsInMenu = on;
    emit showAccountsInMenuChanged(on);
    m_d.set(kShowAccountsInMenu, on);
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
