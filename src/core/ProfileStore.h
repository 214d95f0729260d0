#pragma once

#include "core/Profile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovali {

// Owns the list of accounts: loads it at construction (the profile file, else the older
// version's file, else a first-run list built from the folders on disk), keeps the user's order,
// and writes the whole list back after every change. Main thread only; every call finishes its
// file write before it returns.
class ProfileStore : public QObject {
    Q_OBJECT
public:
    // Whether the store writes the profile file: after loading when the list read was not the
    // list kept (defaults added, another version's file), and after every change; or never
    // (a tool that only looks at the accounts, such as the snapshots).
    enum class Writes { always, never };

    // Loads at once; apps tells which apps are installed (each gets a default account).
    explicit ProfileStore(const AppLocator& apps, QObject* parent = nullptr);
    ProfileStore(const AppLocator& apps, Writes writes, QObject* parent = nullptr);

    // Every account in stored order (the user's order within each app).
    const QList<Profile>& profiles() const { return m_profiles; }
    // All Claude accounts, then all ChatGPT accounts, each in stored order: the display order.
    QList<Profile> ordered() const;
    // The kinds that have at least one account, in kind order.
    QList<AppKind> apps() const;
    // The first account whose instance key equals the key exactly.
    std::optional<Profile> profile(const std::optional<QString>& key) const;

    // The account named by its id (any form QUuid reads) or, failing that, by its name: the exact
    // name, else the one name that is equal to it ignoring case.
    std::optional<Profile> find(const QString& nameOrId) const;
    // Whether the account can move that many places within its own app.
    bool canMove(const Profile& profile, int offset) const;
    // Swaps the account with its neighbour that many places away within its app; saves if moved.
    void move(const QUuid& id, int offset);
    // Appends a new account with a free folder name derived from the trimmed name; saves.
    Profile add(const QString& name, AppKind app);
    // Renames; a name that trims to nothing changes nothing. The folder name never changes.
    void rename(const QUuid& id, const QString& name);
    // Removes an account that has a folder of its own (an app's default account stays); always
    // saves. The data folder on disk is left alone.
    void remove(const QUuid& id);
    // Writes the whole list to the profile file; failures are logged, never thrown. A profile
    // file that could not be read is first moved aside; while that fails, nothing is written.
    // A store that never writes leaves the file as it is.
    // lookFirst: read what lies at the file now before writing over it.
    void save(bool lookFirst = true);

    // The first free folder name for an account of that name: "<App>-<slug>", then "-2", "-3"….
    QString freeFolderName(const QString& name, AppKind app) const;
    // Accounts for the account folders an earlier use left in the config folder.
    static QList<Profile> discoverExisting();

signals:
    void profilesChanged();

private:
    void load();
    void addMissingDefaults();
    void setProfiles(QList<Profile> profiles);
    qsizetype indexOf(const QUuid& id) const;

    bool keepUnreadableFile();

    const AppLocator& m_apps;
    Writes m_writes = Writes::always;
    QList<Profile> m_profiles;
    // A profile file that could not be read and is still in its place: it is moved aside before
    // anything is saved, and nothing is saved while that fails.
    struct Unreadable {
        QString path;
        QString reason;
    };
    std::optional<Unreadable> m_unreadable;
};

} // namespace tovali
