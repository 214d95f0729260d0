/*
 * Passes each call on to the Launcher given at construction, with no state or checks added.
 * Answers come straight from the launcher at the time of the call, so nothing here can go stale
 * between calls.
 */
#include "panel/LauncherWindows.h"

#include "launcher/Launcher.h"

namespace tovali {

bool LauncherWindows::isRunning(const Profile& profile) const
{
    return m_launcher.isRunning(profile);
}

bool LauncherWindows::isFront(const Profile& profile) const
{
    return m_launcher.isFront(profile);
}

bool LauncherWindows::busy() const
{
    return m_launcher.busy();
}

std::optional<QString> LauncherWindows::lastError() const
{
    return m_launcher.lastError();
}

void LauncherWindows::setLastError(const QString& error)
{
    m_launcher.setLastError(error);
}

void LauncherWindows::refresh()
{
    m_launcher.refresh();
}

void LauncherWindows::open(const Profile& profile)
{
    m_launcher.open(profile);
}

void LauncherWindows::quit(const Profile& profile)
{
    m_launcher.quit(profile);
}

void LauncherWindows::openAll(const QList<Profile>& profiles)
{
    m_launcher.openAll(profiles);
}

void LauncherWindows::quitAll(AppKind kind, const QList<Profile>& reopen,
                              std::function<void()> between)
{
    // The callback arrives by value and is moved on, so it is handed over without a copy and is
    // not to be used here afterwards.
    m_launcher.quitAll(kind, reopen, std::move(between));
}

} // namespace tovali
