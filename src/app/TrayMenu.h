#pragma once

#include "core/Profile.h"
#include "platform/TrayItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

namespace tovali {

class Launcher;
class ProfileStore;

// The tray item's menu: the panel, the switcher, the first nine accounts of the display order
// (the one in front checked), the settings and quitting. The same entries serve every tray: a
// host that reads the menu over the bus and the XEmbed icon's own menu. Entry ids never change
// for an entry: fixed for the fixed entries, one per account id for the account rows.
class TrayMenu : public QObject {
    Q_OBJECT
public:
    // Fixed entry ids; account rows take ids from kFirstAccountId up.
    enum Id : int {
        kShowAccountsId = 1,
        kSwitcherId,
        kAccountsSeparatorId,
        kEndSeparatorId,
        kSettingsId,
        kQuitId,
        kFirstAccountId = 100,
    };
    // As many accounts as have a Ctrl+Alt+digit hot key.
    static constexpr int kMaxAccounts = 9;

    // Everything given must outlive the menu.
    TrayMenu(const ProfileStore& store, const Launcher& launcher, QObject* parent = nullptr);

    // The entries for the models as they are now.
    QList<TrayMenuItem> items() const;
    // Acts on the entry with this id; an id of no entry (an account since removed) does nothing.
    void trigger(int id);

signals:
    // The entries may have changed; read items() again.
    void changed();
    void showAccountsRequested();
    void switcherRequested();
    void openRequested(const tovali::Profile& profile);
    void settingsRequested();
    void quitRequested();

private:
    int idFor(const QUuid& account) const;

    const ProfileStore& m_store;
    const Launcher& m_launcher;
    // Account id -> entry id, kept for the run so a removed and re-added account cannot take
    // another account's entry.
    mutable QHash<QUuid, int> m_ids;
    mutable int m_nextId = kFirstAccountId;
};

} // namespace tovali
