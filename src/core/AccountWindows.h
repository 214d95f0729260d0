#pragma once

#include "core/AppKind.h"
#include "core/Profile.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tovali {

// The accounts' app windows as the panel reads and drives them. The program's implementation
// stands over the launcher; its change signals reach the panel's pages from the launcher itself.
class AccountWindows {
public:
    virtual ~AccountWindows() = default;

    // Whether an instance of the account runs, and whether it is the one in front.
    virtual bool isRunning(const Profile& profile) const = 0;
    virtual bool isFront(const Profile& profile) const = 0;
    // True while windows are being quit and reopened.
    virtual bool busy() const = 0;
    // The message of the last failed action, until the next one.
    virtual std::optional<QString> lastError() const = 0;
    virtual void setLastError(const QString& error) = 0;
    // Reads the running instances again.
    virtual void refresh() = 0;
    // Opens the account, or brings its window to the front.
    virtual void open(const Profile& profile) = 0;
    // Asks the account's instance to quit.
    virtual void quit(const Profile& profile) = 0;
    // Opens the accounts one after another.
    virtual void openAll(const QList<Profile>& profiles) = 0;
    // Quits every instance of the app, runs between once they are gone, then opens the given
    // accounts again.
    virtual void quitAll(AppKind kind, const QList<Profile>& reopen,
                         std::function<void()> between) = 0;
};

} // namespace tovali
