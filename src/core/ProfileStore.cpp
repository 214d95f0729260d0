/*
 * Keeps the accounts in memory and in step with the profile file. Loading takes the current file,
 * else the legacy one, else a new default account plus the folders discovered on disk; it then
 * adds defaults for installed apps and saves if the file does not already hold the result. Later
 * edits change a copy of the list, swap it in through setProfiles, which signals the change, and
 * then save, so observers hear of an edit before it is on disk. An unreadable file is set aside
 * before its place is written, and a failed save is logged while the list in memory stays changed.
 */
#include "core/ProfileStore.h"

#include "core/AccountFolders.h"
#include "core/DirFiles.h"
#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "core/StoreFiles.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"

#include <QFileInfo>

#include <algorithm>

namespace tovali {

namespace {

// A list of accounts is a few kilobytes; anything beyond this is not a profile file.
constexpr qint64 kProfileFileLimit = qint64(1) << 20;

// An empty file is valid but lists no accounts. It leads to the legacy file just as a missing or
// unreadable one does, but only an unreadable file has to be kept aside before saving.
enum class FileState { missing, usable, empty, unreadable };

struct Candidate {
    FileState state = FileState::missing;
    QList<Profile> profiles;
    QString reason; // why it is unreadable
};

Candidate readCandidate(const QString& path)
{
    const RegularFile::Read read = RegularFile::read(path, kProfileFileLimit);
    if (read.status == RegularFile::Read::Status::missing) {
        // A link that leads nowhere is no file to read, and none to write through either.
        const QFileInfo entry(path);
        if (entry.isSymLink())
            return {FileState::unreadable,
                    {},
                    QStringLiteral("a symbolic link to %1, which does not exist")
                        .arg(SystemLog::value(entry.symLinkTarget()))};
        return {};
    }
    if (!read.ok())
        return {FileState::unreadable, {}, read.error};
    QString why;
    const auto decoded = ProfileFile::decode(read.bytes, &why);
    if (!decoded)
        return {FileState::unreadable, {}, why};
    if (decoded->isEmpty())
        return {FileState::empty, {}, {}};
    return {FileState::usable, *decoded, {}};
}

QString defaultName(AppKind kind)
{
    return kind == AppKind::claude ? QStringLiteral("Main") : QStringLiteral("ChatGPT");
}

} // namespace

ProfileStore::ProfileStore(const AppLocator& apps, QObject* parent)
    : ProfileStore(apps, Writes::always, parent)
{
}

ProfileStore::ProfileStore(const AppLocator& apps, Writes writes, QObject* parent)
    : QObject(parent), m_apps(apps), m_writes(writes)
{
    // Runs after the initialisers because it needs both members: m_apps to find installed apps and
    // m_writes to decide whether save may touch the disk.
    load();
}

// The constructor calls this, so m_profiles is assigned directly and no profilesChanged is
// emitted; nothing can be connected yet.
void ProfileStore::load()
{
    const QString storeFile = Paths::storeFile();
    const Candidate current = readCandidate(storeFile);
    if (current.state == FileState::usable) {
        m_profiles = current.profiles;
    } else {
        // An unreadable legacy file is passed over without being recorded, since save writes only
        // to the current path and cannot harm it.
        const Candidate legacy = readCandidate(Paths::legacyStoreFile());
        if (legacy.state == FileState::usable) {
            m_profiles = legacy.profiles;
        } else {
            m_profiles = {Profile{QUuid::createUuid(), QStringLiteral("Main"), std::nullopt,
                                  AppKind::claude}};
            m_profiles += discoverExisting();
        }
    }
    // Applies to a list read from the file as well: an app installed since the last run gains its
    // default account here, which makes the list differ from the file and causes the save below.
    addMissingDefaults();

    // The save below would replace a profile file that could not be read; it is kept first, so
    // nothing the user had is lost.
    if (current.state == FileState::unreadable)
        m_unreadable = Unreadable{storeFile, current.reason};
    // A file that holds the accounts as they are stays as it is: a run that changes nothing
    // (asking for the status, say) writes nothing.
    if (current.state == FileState::usable && current.profiles == m_profiles)
        return;
    save(false); // the file was read a moment ago
}

void ProfileStore::addMissingDefaults()
{
    for (AppKind kind : allAppKinds()) {
        if (!isInstalled(m_apps, kind))
            continue;
        // An account without a folder name is the app's default, whatever it is called, so a
        // renamed default is not added a second time. Defaults of apps that are not installed are
        // left in the list.
        const bool hasDefault =
            std::any_of(m_profiles.begin(), m_profiles.end(),
                        [&](const Profile& p) { return p.app == kind && !p.folderName; });
        if (!hasDefault)
            m_profiles.append(Profile{QUuid::createUuid(), defaultName(kind), std::nullopt, kind});
    }
}

QList<Profile> ProfileStore::discoverExisting()
{
    return AccountFolders::discover(Paths::configHome());
}

// Groups by app without disturbing the stored order inside a group: stored accounts A (claude), B
// (chatgpt), C (claude) come out with A directly before C. The positions therefore differ from
// those in m_profiles.
QList<Profile> ProfileStore::ordered() const
{
    QList<Profile> out;
    for (AppKind kind : allAppKinds()) {
        for (const Profile& p : m_profiles) {
            if (p.app == kind)
                out.append(p);
        }
    }
    return out;
}

QList<AppKind> ProfileStore::apps() const
{
    QList<AppKind> out;
    for (AppKind kind : allAppKinds()) {
        if (std::any_of(m_profiles.begin(), m_profiles.end(),
                        [&](const Profile& p) { return p.app == kind; }))
            out.append(kind);
    }
    return out;
}

std::optional<Profile> ProfileStore::find(const QString& nameOrId) const
{
    // Text that is no identifier gives a null QUuid and skips this step; an identifier that no
    // account has goes on to the names. Only the identifier is trimmed, so spaces around a name do
    // count.
    if (const QUuid id(nameOrId.trimmed()); !id.isNull()) {
        if (const qsizetype at = indexOf(id); at >= 0)
            return m_profiles[at];
    }
    // An exact match wins before case is ignored: with "Work" and "work" stored, "work" finds the
    // second, while "WORK" matches both below and finds none. Among identical names the first
    // stored one is returned.
    for (const Profile& p : m_profiles) {
        if (p.name == nameOrId)
            return p;
    }
    std::optional<Profile> found;
    for (const Profile& p : m_profiles) {
        if (p.name.compare(nameOrId, Qt::CaseInsensitive) != 0)
            continue;
        if (found)
            return std::nullopt; // two accounts answer to it: neither is meant for sure
        found = p;
    }
    return found;
}

std::optional<Profile> ProfileStore::profile(const std::optional<QString>& key) const
{
    if (!key)
        return std::nullopt;
    for (const Profile& p : m_profiles) {
        // instanceKey() is a normalised path, so the key must have been through Paths::normalize
        // too; a trailing slash, for example, would prevent the match.
        if (p.instanceKey() == *key)
            return p;
    }
    return std::nullopt;
}

bool ProfileStore::canMove(const Profile& profile, int offset) const
{
    // Positions are counted among accounts of the same app, as move does, so both accept the same
    // offsets.
    QList<QUuid> group;
    for (const Profile& p : m_profiles) {
        if (p.app == profile.app)
            group.append(p.id);
    }
    const qsizetype at = group.indexOf(profile.id);
    if (at < 0)
        return false;
    // Added in 64 bits, so an extreme offset cannot wrap round into the valid range.
    const qint64 target = qint64(at) + offset;
    return target >= 0 && target < group.size();
}

void ProfileStore::move(const QUuid& id, int offset)
{
    const qsizetype at = indexOf(id);
    if (at < 0)
        return;
    // Holds indexes into the whole list, because accounts of one app need not be neighbours. With
    // claude, chatgpt, claude, moving the first by 1 gives the group 0, 2 and swaps those two;
    // chatgpt stays at 1.
    QList<qsizetype> group;
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles[i].app == m_profiles[at].app)
            group.append(i);
    }
    const qint64 target = qint64(group.indexOf(at)) + offset;
    if (target < 0 || target >= group.size())
        return;
    QList<Profile> next = m_profiles;
    // The two accounts trade places; with an offset of 2 the one between them does not shift.
    next.swapItemsAt(at, group[target]);
    setProfiles(next);
    save();
}

Profile ProfileStore::add(const QString& name, AppKind app)
{
    const QString trimmed = name.trimmed();
    // The folder name is chosen while the list still lacks the new account. It is set for every
    // account made here, so none of them counts as an app's default and remove accepts them. A
    // blank name is not refused here; PanelState::confirmAdd tests for it before calling.
    Profile p{QUuid::createUuid(), trimmed, freeFolderName(trimmed, app), app};
    QList<Profile> next = m_profiles;
    next.append(p);
    setProfiles(next);
    save();
    return p;
}

void ProfileStore::rename(const QUuid& id, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    const qsizetype at = indexOf(id);
    if (at >= 0) {
        QList<Profile> next = m_profiles;
        // Only the label changes. The folder name stays, and with it the data folder and the
        // instance key.
        next[at].name = trimmed;
        setProfiles(next);
    }
    save();
}

void ProfileStore::remove(const QUuid& id)
{
    const qsizetype at = indexOf(id);
    // Default accounts, which have no folder name, are not removed; addMissingDefaults would bring
    // them back at the next load while the app is installed. Only the list entry goes: the
    // account's data folder is not touched here.
    if (at >= 0 && m_profiles[at].folderName) {
        QList<Profile> next = m_profiles;
        next.removeAt(at);
        setProfiles(next);
    }
    save();
}

// True means the way is clear for writing; false makes save stop before it replaces the file.
bool ProfileStore::keepUnreadableFile()
{
    if (!m_unreadable)
        return true;
    QString error;
    const auto kept = StoreFiles::keepAside(m_unreadable->path, &error);
    if (!kept) {
        // Tried again before every save; until it works, nothing is written over the file.
        SystemLog::write(
            QStringLiteral("could not save profiles: %1 could not be read (%2) and "
                           "could not be set aside (%3); it is left as it is")
                .arg(SystemLog::value(m_unreadable->path), m_unreadable->reason, error));
        return false;
    }
    SystemLog::write(QStringLiteral("profile file %1 could not be read (%2); kept as %3")
                         .arg(SystemLog::value(m_unreadable->path), m_unreadable->reason,
                              SystemLog::value(*kept)));
    // Forgotten only after the file was set aside, so a failure is retried at the next save and a
    // success is not repeated.
    m_unreadable.reset();
    return true;
}

// The order matters: the folder must exist, then the present file is examined, then an unreadable
// one is set aside, and only then is the new text written. A failure at any step ends the save.
void ProfileStore::save(bool lookFirst)
{
    if (m_writes == Writes::never)
        return;
    if (const auto error = DirFiles::createFolders(Paths::storeDir())) {
        SystemLog::write(QStringLiteral("could not save profiles: ") + *error);
        return;
    }
    // What lies there now is looked at again first: a file put in place since it was read (by
    // hand, or a link to a file of some other kind) is kept aside too, not written over.
    const QString storeFile = Paths::storeFile();
    // When an earlier attempt to set the file aside failed, m_unreadable is still set and the file
    // need not be read again.
    if (lookFirst && !m_unreadable) {
        const Candidate onDisk = readCandidate(storeFile);
        if (onDisk.state == FileState::unreadable)
            m_unreadable = Unreadable{storeFile, onDisk.reason};
    }
    if (!keepUnreadableFile())
        return;
    if (const auto error = StoreFiles::writeAtomically(storeFile, ProfileFile::encode(m_profiles)))
        SystemLog::write(QStringLiteral("could not save profiles: ") + *error);
}

QString ProfileStore::freeFolderName(const QString& name, AppKind app) const
{
    return AccountFolders::freeName(name, app, [this](const QString& candidate) {
        // An absent folder name never equals a candidate, so default accounts do not block any
        // name here.
        return std::any_of(m_profiles.begin(), m_profiles.end(),
                           [&](const Profile& p) { return p.folderName == candidate; });
    });
}

void ProfileStore::setProfiles(QList<Profile> profiles)
{
    // The list is replaced before the signal, so a slot that asks the store sees the new accounts.
    // Nothing is compared, so renaming an account to its present name signals too; saving is left
    // to the caller.
    m_profiles = std::move(profiles);
    emit profilesChanged();
}

// Gives -1 for an unknown identifier, which callers must test before indexing; the index holds
// only until the list is next changed.
qsizetype ProfileStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles[i].id == id)
            return i;
    }
    return -1;
}

} // namespace tovali
