/*
 * Adapts a Launcher to the AccountWindows interface, so code written against the interface can
 * read window state and open or quit accounts without knowing the launcher.
 */
#pragma once

#include "core/AccountWindows.h"

namespace tovali {

class Launcher;

// The accounts' windows as the launcher runs them.
class LauncherWindows final : public AccountWindows {
public:
    explicit LauncherWindows(Launcher& launcher) : m_launcher(launcher) {}

    bool isRunning(const Profile& profile) const override;
    bool isFront(const Profile& profile) const override;
    bool busy() const override;
    std::optional<QString> lastError() const override;
    void setLastError(const QString& error) override;
    void refresh() override;
    void open(const Profile& profile) override;
    void quit(const Profile& profile) override;
    void openAll(const QList<Profile>& profiles) override;
    void quitAll(AppKind kind, const QList<Profile>& reopen,
                 std::function<void()> between) override;

private:
    // A reference, not ownership: the launcher must outlive this object.
    Launcher& m_launcher;
};

} // namespace tovali
