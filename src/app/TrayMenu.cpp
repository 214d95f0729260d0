/*
 * Builds the tray's entries afresh from the account store and the launcher on each call, and turns
 * a chosen entry's id back into a signal. The only thing kept between calls is the account-to-id
 * table, which items() fills through idFor() and trigger() only reads, so an account has an entry
 * id only once items() has listed it. The models' change signals are passed on as changed().
 */
#include "app/TrayMenu.h"

#include "core/ProfileStore.h"
#include "launcher/Launcher.h"

namespace tovali {

TrayMenu::TrayMenu(const ProfileStore& store, const Launcher& launcher, QObject* parent)
    : QObject(parent), m_store(store), m_launcher(launcher)
{
    connect(&m_store, &ProfileStore::profilesChanged, this, &TrayMenu::changed);
    connect(&m_launcher, &Launcher::frontKeyChanged, this, &TrayMenu::changed);
    connect(&m_launcher, &Launcher::runningChanged, this, &TrayMenu::changed);
}

int TrayMenu::idFor(const QUuid& account) const
{
    auto it = m_ids.find(account);
    // A first listing takes the next number, so the first two accounts get 100 and 101 whatever
    // their later order. m_nextId only grows, so no number is given out twice.
    if (it == m_ids.end())
        it = m_ids.insert(account, m_nextId++);
    return it.value();
}

QList<TrayMenuItem> TrayMenu::items() const
{
    using Kind = TrayMenuItem::Kind;
    const QStringList ctrlAlt{QStringLiteral("Control"), QStringLiteral("Alt")};
    QList<TrayMenuItem> items{
        {kShowAccountsId, Kind::Action, QStringLiteral("Show Accounts"), {}, false},
        {kSwitcherId, Kind::Action, QStringLiteral("Switch Account…"),
         ctrlAlt + QStringList{QStringLiteral("space")}, false},
        {kAccountsSeparatorId, Kind::Separator, {}, {}, false},
    };
    // The account in front as the title tells it: the last one brought forward, while it runs.
    const std::optional<Profile> front = m_store.profile(m_launcher.frontKey());
    // The front key may belong to no stored account; front is then empty and no row is checked.
    const bool frontRuns = front && m_launcher.isRunning(*front);
    const QList<Profile> ordered = m_store.ordered();
    for (qsizetype i = 0; i < ordered.size() && i < kMaxAccounts; ++i) {
        const Profile& account = ordered[i];
        items.append({idFor(account.id), Kind::Radio, account.name,
                      ctrlAlt + QStringList{QString::number(i + 1)},
                      frontRuns && front->id == account.id});
    }
    items.append({kEndSeparatorId, Kind::Separator, {}, {}, false});
    items.append({kSettingsId, Kind::Action, QStringLiteral("Settings…"), {}, false});
    items.append({kQuitId, Kind::Action, QStringLiteral("Quit Tovali"), {}, false});
    return items;
}

void TrayMenu::trigger(int id)
{
    switch (id) {
    case kShowAccountsId:
        emit showAccountsRequested();
        return;
    case kSwitcherId:
        emit switcherRequested();
        return;
    case kSettingsId:
        emit settingsRequested();
        return;
    case kQuitId:
        emit quitRequested();
        return;
    default:
        break;
    }
    const QList<Profile> ordered = m_store.ordered();
    for (qsizetype i = 0; i < ordered.size() && i < kMaxAccounts; ++i) {
        // Matched by id and not by row, so a reorder since the menu was drawn still opens the
        // account that was clicked, as long as it is among the first nine. value() gives 0 for an
        // account without an id and inserts nothing.
        if (m_ids.value(ordered[i].id) == id) {
            emit openRequested(ordered[i]);
            return;
        }
    }
}

} // namespace tovali
