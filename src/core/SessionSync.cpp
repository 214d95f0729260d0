#include "core/SessionSync.h"

#include "core/DirFiles.h"
#include "core/StoreFiles.h"
#include "platform/Clock.h"
#include "platform/LogCategories.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tovali {

namespace {

using SessionFiles::FileTime;
using SessionFiles::kSecond;

// A folder's times by path number hold a session's modification time or one of these two.
constexpr FileTime kAbsent = std::numeric_limits<FileTime>::min();
// Something other than a regular file holds the session's name: no session, never written over.
constexpr FileTime kOccupied = kAbsent + 1;

bool isPresent(FileTime time)
{
    return time > kOccupied;
}

// Equal but for absent entries at the end, which either list may lack.
bool sameTimes(const QList<FileTime>& a, const QList<FileTime>& b)
{
    const qsizetype common = std::min(a.size(), b.size());
    if (!std::equal(a.cbegin(), a.cbegin() + common, b.cbegin()))
        return false;
    const QList<FileTime>& longer = a.size() > b.size() ? a : b;
    return std::all_of(longer.cbegin() + common, longer.cend(),
                       [](FileTime time) { return !isPresent(time); });
}

const QString kSessionsDirName = QString::fromLatin1(SessionFiles::kSessionsDir);

// How often the kept copies and the store's leftovers are looked through.
constexpr qint64 kTidyEverySeconds = 24 * 60 * 60;

bool isUtf8(const char* name)
{
    return QByteArrayView(name).isValidUtf8();
}

bool isLinkAt(int parent, const char* name)
{
    struct stat st;
    return ::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Opens one folder level of the sessions tree, never through a link; sets linked when a link
// stands there. Anything else that is not a folder contributes nothing.
DirFiles::Fd openLevel(int parent, const char* name, unsigned char type, bool& linked)
{
    linked = type == DT_LNK;
    if (type != DT_DIR && type != DT_UNKNOWN)
        return {};
    DirFiles::Fd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() && type == DT_UNKNOWN)
        linked = isLinkAt(parent, name);
    return fd;
}

// What a walk of the sessions tree meets besides sessions; each kind of walk picks what it needs.
struct IgnoreNotes {
    // Something other than a regular file under a session's name.
    void occupied(const QString&, mode_t) {}
    // A link where a folder of the tree is: "" for the sessions folder itself, else "a" or "a/b".
    void linked(const QString&) {}
    // A folder or session name that is not UTF-8, as a path below the sessions folder.
    void notUtf8(const QByteArray&) {}
    // A hidden temporary file beside the sessions.
    void temporary(int, const char*) {}
};

// Walks the sessions below the data folder at url: v.session(path, time) for every regular file
// named like a session exactly three levels down, and v's notes for everything else worth
// knowing. The data folder itself may be a link; nothing below it is followed.
template <typename V> void walkSessions(const QString& url, V& v)
{
    const DirFiles::Fd data = DirFiles::openFolder(url, nullptr);
    if (!data.valid())
        return;
    const char* sessions = SessionFiles::kSessionsDir.constData();
    DirFiles::Fd root(
        ::openat(data.get(), sessions, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid()) {
        if (isLinkAt(data.get(), sessions))
            v.linked(QString());
        return;
    }
    QString path;
    DirFiles::forEachEntry(std::move(root), [&](int rootFd, const char* a, unsigned char aType) {
        if (a[0] == '.')
            return;
        bool linked = false;
        DirFiles::Fd aDir = openLevel(rootFd, a, aType, linked);
        if (!isUtf8(a)) {
            if (aDir.valid() || linked)
                v.notUtf8(QByteArray(a));
            return;
        }
        const QString aName = QString::fromUtf8(a);
        if (linked)
            v.linked(aName);
        DirFiles::forEachEntry(std::move(aDir), [&](int aFd, const char* b, unsigned char bType) {
            if (b[0] == '.')
                return;
            bool linked = false;
            DirFiles::Fd bDir = openLevel(aFd, b, bType, linked);
            if (!isUtf8(b)) {
                if (bDir.valid() || linked)
                    v.notUtf8(QByteArray(a) + '/' + b);
                return;
            }
            const QString prefix = aName + u'/' + QString::fromUtf8(b) + u'/';
            if (linked)
                v.linked(prefix.chopped(1));
            DirFiles::forEachEntry(std::move(bDir), [&](int bFd, const char* n, unsigned char) {
                if (!SessionFiles::isSessionName(n)) {
                    if (DirFiles::isTemporaryName(n))
                        v.temporary(bFd, n);
                    return;
                }
                if (!isUtf8(n)) {
                    v.notUtf8(QByteArray(a) + '/' + b + '/' + n);
                    return;
                }
                struct stat st;
                if (::fstatat(bFd, n, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    return;
                path = prefix;
                path += QString::fromUtf8(n);
                if (!S_ISREG(st.st_mode)) {
                    v.occupied(path, st.st_mode);
                    return;
                }
                v.session(path, FileTime(st.st_mtim.tv_sec) * kSecond + st.st_mtim.tv_nsec);
            });
        });
    });
}

// A path below a folder's linked folder: nothing is read or written through the link.
bool isBelowLink(const QSet<QString>& linked, const QString& path)
{
    if (linked.isEmpty())
        return false;
    const qsizetype first = path.indexOf(u'/');
    const qsizetype second = path.indexOf(u'/', first + 1);
    return linked.contains(path.left(first)) || linked.contains(path.left(second));
}

// The name of a data folder as it appears below the kept copies.
QString accountFolderName(const QString& url)
{
    const QString name = QFileInfo(url).fileName();
    return name.isEmpty() || name == QLatin1String("..") ? QStringLiteral("data-folder") : name;
}

QString sessionFile(const QString& url, const QString& path)
{
    return url + u'/' + kSessionsDirName + u'/' + path;
}

// "path is missing" or "path cannot be read (reason)", for the lines about state files.
QString stateFileText(const QString& path, const QString& reason)
{
    return reason.isEmpty()
               ? QStringLiteral("%1 is missing").arg(SystemLog::value(path))
               : QStringLiteral("%1 cannot be read (%2)").arg(SystemLog::value(path), reason);
}

} // namespace

// The working tables of one pass; every session path is a small number for the life of the
// SessionSync, so the pass works on arrays and hashes each path once per folder.
struct SessionSync::Pass {
    explicit Pass(const QList<Folder>& list)
        : folders(list), writable(list.size(), false), times(list.size()), counts(list.size(), 0),
          linked(list.size()), unchanged(list.size(), false)
    {
        for (const Folder& folder : list)
            keys.insert(folder.key);
    }

    const QList<Folder>& folders;
    const FileTime now = DirFiles::now();
    // Read once a pass, for the modes of the copies it makes.
    const mode_t umask = DirFiles::currentUmask();
    QSet<QString> keys;
    // Folders this pass may write.
    QList<bool> writable;
    // Per folder, per path number: the session's time, kAbsent or kOccupied.
    QList<QList<FileTime>> times;
    // Per folder: how many sessions it holds.
    QList<qsizetype> counts;
    // Per folder: the folders of its tree that are links ("" for the whole tree).
    QList<QSet<QString>> linked;
    // Per folder: it holds exactly what it was seen with, so its seen set stays as it is.
    QList<bool> unchanged;
    qsizetype pathCount = 0;
    // Per path number: the folder with the newest copy (-1 for none) and that copy's time.
    QList<qsizetype> source;
    QList<FileTime> newest;
    int sessions = 0;
    int copied = 0;
    DirFiles::FolderCache dirs;
};

SessionSync::SessionSync(const QString& stateFile, const Clock& clock, QObject* parent)
    : QObject(parent), m_stateFile(stateFile), m_clock(clock), m_kept(QFileInfo(stateFile).absolutePath())
{
    const QFileInfo info(stateFile);
    const auto beside = [&](QLatin1String infix) {
        return info.dir().filePath(info.completeBaseName() + infix +
                                   (info.suffix().isEmpty() ? QString() : u'.' + info.suffix()));
    };
    m_previousFile = beside(QLatin1String(".previous"));
    m_timesFile = beside(QLatin1String(".times"));
}

SessionSync::~SessionSync() = default;

void SessionSync::loadState()
{
    const RegularFile::Read current = RegularFile::read(m_stateFile, kStateFileLimit);
    QString reason = current.error;
    if (current.ok()) {
        if (auto state = SyncStateFile::decode(current.bytes, &reason)) {
            m_state = std::move(*state);
            m_lastGood = current.bytes;
            return;
        }
    }
    // Missing is the first run; anything else is a file the user had, kept at the next save.
    if (!reason.isEmpty())
        m_unreadable.append({m_stateFile, reason});

    const RegularFile::Read previous = RegularFile::read(m_previousFile, kStateFileLimit);
    QString previousReason = previous.error;
    if (previous.ok()) {
        if (auto state = SyncStateFile::decode(previous.bytes, &previousReason)) {
            m_state = std::move(*state);
            m_lastGood = previous.bytes;
            m_previousHolds = previous.bytes;
            SystemLog::write(
                QStringLiteral("the sync state %1; using the previous state %2")
                    .arg(stateFileText(m_stateFile, reason), SystemLog::value(m_previousFile)));
            return;
        }
    }
    if (!previousReason.isEmpty())
        m_unreadable.append({m_previousFile, previousReason});
    if (!m_unreadable.isEmpty())
        SystemLog::write(QStringLiteral("the sync state %1 and the previous state %2; starting "
                                        "from an empty state, so sessions deleted before may be "
                                        "copied back")
                             .arg(stateFileText(m_stateFile, reason),
                                  stateFileText(m_previousFile, previousReason)));
}

void SessionSync::loadTimes()
{
    const RegularFile::Read read = RegularFile::read(m_timesFile, kStateFileLimit);
    QString reason = read.error;
    if (read.ok()) {
        if (const auto times = SyncStateFile::decodeTimes(read.bytes, &reason)) {
            for (auto it = times->cbegin(); it != times->cend(); ++it) {
                QList<FileTime>& list = m_lastTimes[it.key()];
                for (auto path = it->cbegin(); path != it->cend(); ++path) {
                    const int id = intern(path.key());
                    if (id >= list.size())
                        list.resize(id + 1, kAbsent);
                    list[id] = path.value();
                }
            }
            return;
        }
    }
    // Without the times every copy a first pass replaces counts as changed, as on a first run.
    if (!reason.isEmpty())
        m_unreadable.append({m_timesFile, reason});
    m_timesDirty = true;
}

int SessionSync::intern(const QString& path)
{
    const auto it = m_pathIds.constFind(path);
    if (it != m_pathIds.cend())
        return *it;
    const int id = int(m_paths.size());
    m_paths.append(path);
    m_pathIds.insert(path, id);
    return id;
}

const QList<int>& SessionSync::seenIds(const QString& key)
{
    auto it = m_seenIds.find(key);
    if (it == m_seenIds.end()) {
        QList<int> ids;
        const QSet<QString> seen = m_state.seen.value(key);
        ids.reserve(seen.size());
        for (const QString& path : seen)
            ids.append(intern(path));
        it = m_seenIds.insert(key, ids);
    }
    return *it;
}

SessionSync::Inventory SessionSync::inventory(const QString& url)
{
    struct Collect : IgnoreNotes {
        Inventory found;
        void session(const QString& path, FileTime time) { found.insert(path, time); }
    } collect;
    walkSessions(url, collect);
    return collect.found;
}

int SessionSync::sync(const QList<Folder>& folders, const QSet<QString>& running,
                      const std::optional<QSet<QString>>& targets)
{
    const PassResult result = runPass(folders, running, targets);
    publish(result);
    return result.copied;
}

SessionSync::PassResult SessionSync::runPass(const QList<Folder>& folders,
                                             const QSet<QString>& running,
                                             const std::optional<QSet<QString>>& targets,
                                             const std::function<bool(const Folder&)>& inUse)
{
    ensureLoaded();
    Pass pass(folders);
    chooseDestinations(pass, running, targets);
    numberRememberedPaths(pass);
    takeInventories(pass);
    recordDeletions(pass);
    findNewestCopies(pass);
    for (qsizetype dest = 0; dest < folders.size(); ++dest) {
        // An instance may have started since the pass began: its folder is asked for again
        // just before it would be written.
        if (pass.writable[dest] && !(inUse && inUse(folders[dest])))
            fillDestination(pass, dest);
    }
    rememberWhatIsSeen(pass);
    forgetDepartedFolders(pass);
    tidyStore();
    save();
    return {pass.copied, pass.sessions, m_clock.wallTime().toLocalTime()};
}

void SessionSync::ensureLoaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    loadState();
    loadTimes();
}

void SessionSync::chooseDestinations(Pass& pass, const QSet<QString>& running,
                                     const std::optional<QSet<QString>>& targets) const
{
    for (qsizetype i = 0; i < pass.folders.size(); ++i) {
        const Folder& folder = pass.folders[i];
        pass.writable[i] = !running.contains(folder.key) &&
                           (!targets || targets->contains(folder.key)) &&
                           SessionFiles::exists(folder.url);
    }
}

void SessionSync::numberRememberedPaths(Pass& pass)
{
    // Before the tables are sized: a path the state remembers may be in no folder any more, and
    // it still needs a place in them for its deletion to be recorded.
    for (const Folder& folder : pass.folders) {
        if (m_state.seen.contains(folder.key))
            seenIds(folder.key);
    }
}

void SessionSync::takeInventories(Pass& pass)
{
    // Running folders too: they are sources, and their seen sets record what they really hold.
    for (qsizetype i = 0; i < pass.folders.size(); ++i) {
        struct Notes {
            SessionSync& sync;
            Pass& pass;
            qsizetype i;
            QList<FileTime>& times;

            void record(const QString& path, FileTime time)
            {
                const int id = sync.intern(path);
                if (id >= times.size())
                    times.resize(sync.m_paths.size(), kAbsent);
                if (isPresent(time) && !isPresent(times[id]))
                    ++pass.counts[i];
                times[id] = time;
            }
            QString where(const QString& below) const
            {
                return SystemLog::value(pass.folders[i].url) + u'/' + kSessionsDirName +
                       (below.isEmpty() ? QString() : u'/' + below);
            }
            void session(const QString& path, FileTime time) { record(path, time); }
            void occupied(const QString& path, mode_t mode)
            {
                record(path, kOccupied);
                sync.reportOnce(QStringLiteral("left out of sharing: %1 is %2, not a regular file")
                                    .arg(where(SystemLog::value(path)), RegularFile::kindOf(mode)));
            }
            void linked(const QString& below)
            {
                pass.linked[i].insert(below);
                sync.reportOnce(QStringLiteral("left alone: %1 is a symbolic link; no session is "
                                               "read or written through it")
                                    .arg(where(SystemLog::value(below))));
            }
            void notUtf8(const QByteArray& below)
            {
                sync.reportOnce(QStringLiteral("left out of sharing: %1 has a name that is not "
                                               "valid UTF-8")
                                    .arg(where(SystemLog::name(below))));
            }
            void temporary(int dir, const char* name)
            {
                // Only where this pass may write: a running app's folder is never touched.
                if (pass.writable[i] && DirFiles::removeIfLeftover(dir, name, pass.now))
                    qCInfo(lcSync).noquote()
                        << "removed the leftover" << SystemLog::name(name) << "of a killed pass in"
                        << SystemLog::value(pass.folders[i].url);
            }
        } notes{*this, pass, i, pass.times[i]};
        pass.times[i].fill(kAbsent, m_paths.size());
        walkSessions(pass.folders[i].url, notes);
    }
    pass.pathCount = m_paths.size();
    for (QList<FileTime>& times : pass.times)
        times.resize(pass.pathCount, kAbsent);
}

void SessionSync::recordDeletions(Pass& pass)
{
    // What was seen in a folder and is gone now was deleted there. A folder that lost nothing
    // and holds as many sessions as it was seen with holds exactly what it held before; with a
    // key listed twice the last folder's inventory wins, so there is no such shortcut then.
    const bool uniqueKeys = pass.keys.size() == pass.folders.size();
    for (qsizetype i = 0; i < pass.folders.size(); ++i) {
        const QString& key = pass.folders[i].key;
        if (!m_state.seen.contains(key))
            continue;
        bool lost = false;
        const QList<int>& seen = seenIds(key);
        for (const int id : seen) {
            if (!isPresent(pass.times[i][id])) {
                m_state.tombstones[key].insert(m_paths[id]);
                lost = true;
            }
        }
        pass.unchanged[i] = uniqueKeys && !lost && seen.size() == pass.counts[i];
    }
}

void SessionSync::findNewestCopies(Pass& pass) const
{
    // On equal times the earlier folder keeps the newest copy.
    pass.source.fill(-1, pass.pathCount);
    pass.newest.fill(kAbsent, pass.pathCount);
    for (qsizetype id = 0; id < pass.pathCount; ++id) {
        for (qsizetype i = 0; i < pass.folders.size(); ++i) {
            const FileTime time = pass.times[i][id];
            if (isPresent(time) && (pass.source[id] < 0 || time > pass.newest[id])) {
                pass.source[id] = i;
                pass.newest[id] = time;
            }
        }
        pass.sessions += pass.source[id] >= 0 ? 1 : 0;
    }
}

void SessionSync::fillDestination(Pass& pass, qsizetype dest)
{
    const Folder& folder = pass.folders[dest];
    const QSet<QString>& linked = pass.linked[dest];
    if (linked.contains(QString()))
        return; // its sessions folder is a link
    QList<bool> tombstoned(pass.pathCount, false);
    for (const QString& path : m_state.tombstones.value(folder.key)) {
        const auto it = m_pathIds.constFind(path);
        if (it != m_pathIds.cend() && *it < pass.pathCount)
            tombstoned[*it] = true;
    }
    const auto last = m_lastTimes.constFind(folder.key);
    QList<FileTime>& have = pass.times[dest];
    for (qsizetype id = 0; id < pass.pathCount; ++id) {
        const qsizetype from = pass.source[id];
        if (from < 0 || tombstoned[id] || pass.folders[from].key == folder.key ||
            have[id] == kOccupied)
            continue;
        // Only a copy more than one second older is replaced: file systems round times.
        if (isPresent(have[id]) && have[id] >= pass.newest[id] - kSecond)
            continue;
        const QString& path = m_paths[id];
        if (isBelowLink(linked, path))
            continue;
        // A copy whose time is not the one the last pass left it with was changed since, and
        // may hold work the newer copy lacks. The first pass of a run knows no times.
        const bool changed = isPresent(have[id]) && (last == m_lastTimes.cend() ||
                                                     id >= last->size() || (*last)[id] != have[id]);
        if (const auto error = copySession(pass, from, dest, int(id), changed)) {
            SystemLog::write(
                QStringLiteral("session copy failed %1: %2").arg(SystemLog::value(path), *error));
            continue;
        }
        if (!isPresent(have[id])) {
            pass.unchanged[dest] = false;
            ++pass.counts[dest];
        }
        have[id] = pass.newest[id];
        ++pass.copied;
    }
}

Failure SessionSync::copySession(Pass& pass, qsizetype from, qsizetype dest, int id,
                                 bool keepReplaced)
{
    const QString& path = m_paths[id];
    const Folder& source = pass.folders[from];
    const Folder& target = pass.folders[dest];
    const QByteArrayList parts = path.toUtf8().split('/');
    const QByteArrayList levels{SessionFiles::kSessionsDir, parts[0], parts[1]};
    const QByteArray& name = parts[2];
    QString error;

    const int sourceDir = pass.dirs.open(source.url, levels, false, &error);
    if (sourceDir < 0)
        return error;
    const RegularFile::Read read =
        RegularFile::readAt(sourceDir, name.constData(), SessionFiles::kSizeLimit);
    if (!read.ok())
        return QStringLiteral("could not read %1: %2")
            .arg(SystemLog::value(sessionFile(source.url, path)),
                 read.error.isEmpty() ? QStringLiteral("it is gone") : read.error);

    const int targetDir = pass.dirs.open(target.url, levels, true, &error);
    if (targetDir < 0)
        return error;
    const QString targetFile = sessionFile(target.url, path);
    if (keepReplaced) {
        // The copy in the data folder stays until the rename below replaces it.
        const RegularFile::Read replaced =
            RegularFile::readAt(targetDir, name.constData(), SessionFiles::kSizeLimit);
        if (!replaced.ok() && replaced.status == RegularFile::Read::Status::refused)
            return QStringLiteral("could not keep the copy it replaces, %1: %2")
                .arg(SystemLog::value(targetFile), replaced.error);
        if (replaced.ok()) {
            const auto kept =
                m_kept.keep(accountFolderName(target.url), path, replaced.bytes,
                            m_clock.wallTime(), &error);
            if (!kept)
                return QStringLiteral("could not keep the copy it replaces: ") + error;
            SystemLog::write(QStringLiteral("%1 was changed since the last pass; kept that copy "
                                            "as %2 before the newer one from %3 replaces it")
                                 .arg(SystemLog::value(targetFile), SystemLog::value(*kept),
                                      SystemLog::value(source.url)));
        }
    }

    // The copy keeps at most its owner's bits of the source, under the umask, and is no less
    // private than the file it replaces.
    DirFiles::Write how;
    how.createMode = 0600;
    how.mode = read.mode & 0600 & ~pass.umask;
    how.narrowToReplaced = true;
    how.mtime = pass.newest[id];
    if (const auto why = DirFiles::writeAt(targetDir, name, read.bytes, how))
        return QStringLiteral("could not write %1: %2").arg(SystemLog::value(targetFile), *why);
    return std::nullopt;
}

void SessionSync::rememberWhatIsSeen(Pass& pass)
{
    // Files copied in this pass count as seen in the folder that received them.
    for (qsizetype i = 0; i < pass.folders.size(); ++i) {
        const QString& key = pass.folders[i].key;
        if (!pass.unchanged[i]) {
            m_dirty = true;
            QList<int> ids;
            ids.reserve(pass.counts[i]);
            QSet<QString> seen;
            seen.reserve(pass.counts[i]);
            for (qsizetype id = 0; id < pass.pathCount; ++id) {
                if (isPresent(pass.times[i][id])) {
                    ids.append(int(id));
                    seen.insert(m_paths[id]);
                }
            }
            m_state.seen.insert(key, seen);
            m_seenIds.insert(key, ids);
        }
        if (!m_timesDirty && !sameTimes(m_lastTimes.value(key), pass.times[i]))
            m_timesDirty = true;
        m_lastTimes.insert(key, std::move(pass.times[i]));
    }
}

void SessionSync::forgetDepartedFolders(const Pass& pass)
{
    for (auto* map : {&m_state.seen, &m_state.tombstones}) {
        for (auto it = map->begin(); it != map->end();) {
            if (pass.keys.contains(it.key())) {
                ++it;
            } else {
                m_seenIds.remove(it.key());
                it = map->erase(it);
                m_dirty = true;
            }
        }
    }
    for (auto it = m_lastTimes.begin(); it != m_lastTimes.end();) {
        if (pass.keys.contains(it.key())) {
            ++it;
        } else {
            it = m_lastTimes.erase(it);
            m_timesDirty = true;
        }
    }
}

void SessionSync::tidyStore()
{
    const QDateTime now = m_clock.wallTime().toUTC();
    if (m_lastTidy && m_lastTidy->secsTo(now) < kTidyEverySeconds)
        return;
    m_lastTidy = now;
    m_kept.tidy(now);
    const DirFiles::Fd store = DirFiles::openFolder(QFileInfo(m_stateFile).absolutePath(), nullptr);
    if (store.valid())
        DirFiles::removeLeftovers(store.get(), DirFiles::now());
}

void SessionSync::publish(const PassResult& result)
{
    if (result.sessions != m_sessionCount) {
        m_sessionCount = result.sessions;
        emit sessionCountChanged(result.sessions);
    }
    m_lastSync = result.finished;
    emit lastSyncChanged();
}

bool SessionSync::keepUnreadableStateFiles()
{
    // A link that leads to no regular file (dangling, or to a folder) cannot be written through
    // and is never replaced by a write: it is kept aside like any file that cannot be read.
    for (const QString& path : {m_stateFile, m_previousFile, m_timesFile}) {
        const QByteArray name = QFile::encodeName(path);
        struct stat st;
        if (::lstat(name.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            continue;
        if (::stat(name.constData(), &st) == 0 && S_ISREG(st.st_mode))
            continue;
        const bool listed = std::any_of(m_unreadable.cbegin(), m_unreadable.cend(),
                                        [&](const Unreadable& file) { return file.path == path; });
        if (!listed)
            m_unreadable.append({path, QStringLiteral("a link that leads to no file")});
    }
    while (!m_unreadable.isEmpty()) {
        const Unreadable& file = m_unreadable.first();
        struct stat st;
        if (::lstat(QFile::encodeName(file.path).constData(), &st) != 0 && errno == ENOENT) {
            m_unreadable.removeFirst(); // gone meanwhile: nothing left to keep
            continue;
        }
        QString error;
        const auto kept = StoreFiles::keepAside(file.path, &error);
        if (!kept) {
            SystemLog::write(QStringLiteral("could not save sync state: %1 cannot be read (%2) "
                                            "and could not be set aside (%3); it is left as it is")
                                 .arg(SystemLog::value(file.path), file.reason, error));
            return false;
        }
        SystemLog::write(
            QStringLiteral("sync state file %1 could not be read (%2); kept as %3")
                .arg(SystemLog::value(file.path), file.reason, SystemLog::value(*kept)));
        m_unreadable.removeFirst();
    }
    return true;
}

void SessionSync::save()
{
    if (const auto error = DirFiles::createFolders(QFileInfo(m_stateFile).absolutePath())) {
        SystemLog::write(QStringLiteral("could not save sync state: ") + *error);
        return;
    }
    if (!keepUnreadableStateFiles())
        return;
    if (m_dirty) {
        m_encoded = SyncStateFile::encode(m_state);
        m_dirty = false;
    }
    if (!stateFileHolds(m_encoded)) {
        if (m_encoded.size() > kStateFileLimit) {
            // Never written: a file the next start would refuse would take every tombstone with
            // it, where the one saved last still holds most of them.
            reportOnce(QStringLiteral("could not save sync state: it would be larger than %1")
                           .arg(RegularFile::sizeText(kStateFileLimit)));
        } else {
            // Before the state file is replaced, the previous file takes over its last good
            // contents, so a state file that later cannot be read does not take the tombstones
            // with it.
            if (!m_lastGood.isEmpty() && m_previousHolds != m_lastGood) {
                if (const auto error = StoreFiles::writeAtomically(m_previousFile, m_lastGood))
                    SystemLog::write(QStringLiteral("could not save sync state: could not keep "
                                                    "the previous state: ") +
                                     *error);
                else
                    m_previousHolds = m_lastGood;
            }
            if (const auto error = StoreFiles::writeAtomically(m_stateFile, m_encoded))
                SystemLog::write(QStringLiteral("could not save sync state: ") + *error);
            else
                m_lastGood = m_encoded;
        }
    }
    if (m_timesDirty)
        saveTimes();
}

bool SessionSync::stateFileHolds(const QByteArray& bytes) const
{
    // What was read or written last, unless someone has removed or replaced the file since; a
    // change of contents in place is taken as the user's and left as it is.
    struct stat st;
    return m_lastGood == bytes && ::lstat(QFile::encodeName(m_stateFile).constData(), &st) == 0 &&
           S_ISREG(st.st_mode) && st.st_size == bytes.size();
}

void SessionSync::saveTimes()
{
    SyncTimes times;
    for (auto it = m_lastTimes.cbegin(); it != m_lastTimes.cend(); ++it) {
        QHash<QString, qint64>& paths = times[it.key()];
        for (qsizetype id = 0; id < it->size(); ++id) {
            if (isPresent((*it)[id]))
                paths.insert(m_paths[id], (*it)[id]);
        }
    }
    if (const auto error =
            StoreFiles::writeAtomically(m_timesFile, SyncStateFile::encodeTimes(times)))
        SystemLog::write(QStringLiteral("could not save the sessions' times: ") + *error);
    else
        m_timesDirty = false;
}

void SessionSync::reportOnce(const QString& line)
{
    if (m_reported.contains(line))
        return;
    m_reported.insert(line);
    SystemLog::write(line);
}

} // namespace tovali
