#pragma once

#include <QList>
#include <QString>
#include <QUuid>

namespace tovali {

// Every account as an app of the desktop's own: an entry in the apps menu that opens it through
// Tovali, and an icon of its own. The caller leaves out the apps' default accounts (the app's own
// entry serves them).
class AccountEntries {
public:
    // One account that gets an entry.
    struct Account {
        QUuid id;
        QString name;    // the account's name
        QString appName; // the app's display name, "Claude" or "ChatGPT"
        QString appIcon; // the app's desktop entry's Icon (a theme name or a path), or empty
        QString initials;
        bool operator==(const Account&) const = default;
    };

    virtual ~AccountEntries() = default;

    // "live.tovali.account_" and the first 8 hex digits of the id: the entry's desktop id
    // without ".desktop", its icon's name, and the window class of the account's windows.
    static QString desktopName(const QUuid& id)
    {
        return QStringLiteral("live.tovali.account_") + id.toString(QUuid::Id128).left(8);
    }

    // Makes Tovali's entries exactly those of the accounts given: an entry (with its icons) is
    // written when missing or out of date, and the entries of accounts not given are removed.
    // Files that are not Tovali's are never touched. Failures are logged.
    virtual void reconcile(const QList<Account>& accounts) = 0;
};

} // namespace tovali
