#include "core/SessionSync.h"

#include "core/StoreFiles.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tovali {

namespace {

const QString kSessionsDir = QStringLiteral("claude-code-sessions");

// Calls f(name) for each entry of the open directory whose name does not begin with ".".
// Takes ownership of fd. A directory that cannot be read lists as empty.
template <typename F> void forEachVisible(int fd, F&& f)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            f(::dirfd(dir), entry->d_name);
    }
    ::closedir(dir);
}

int openDirAt(int parent, const char* name)
{
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool isSessionName(const char* name)
{
    const size_t n = std::strlen(name);
    return n >= 11 && std::strncmp(name, "local_", 6) == 0 &&
           std::strcmp(name + n - 5, ".json") == 0;
}

} // namespace

SessionSync::SessionSync(const QString& stateFile, QObject* parent)
    : QObject(parent), m_stateFile(stateFile)
{
    QFile file(stateFile);
    if (file.open(QIODevice::ReadOnly)) {
        if (auto state = SyncStateFile::decode(file.readAll()))
            m_state = std::move(*state);
    }
}

template <typename F> void SessionSync::scan(const QString& url, F&& found)
{
    const QByteArray root = QFile::encodeName(url + u'/' + kSessionsDir);
    const int rootFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return;
    QString path;
    forEachVisible(rootFd, [&](int rootDir, const char* a) {
        const int aFd = openDirAt(rootDir, a);
        if (aFd < 0)
            return; // a plain file, or unreadable: contributes nothing
        const QString aName = QFile::decodeName(a);
        forEachVisible(aFd, [&](int aDir, const char* b) {
            const int bFd = openDirAt(aDir, b);
            if (bFd < 0)
                return;
            const QString prefix = aName + u'/' + QFile::decodeName(b) + u'/';
            forEachVisible(bFd, [&](int bDir, const char* n) {
                if (!isSessionName(n))
                    return;
                struct stat st;
                if (::fstatat(bDir, n, &st, 0) != 0)
                    return;
                path = prefix;
                path += QFile::decodeName(n);
                found(path, SessionFiles::FileTime(st.st_mtim.tv_sec) * SessionFiles::kSecond +
                                st.st_mtim.tv_nsec);
            });
        });
    });
}

SessionSync::Inventory SessionSync::inventory(const QString& url)
{
    Inventory found;
    scan(url, [&](const QString& path, SessionFiles::FileTime time) { found.insert(path, time); });
    return found;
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

int SessionSync::sync(const QList<Folder>& folders, const QSet<QString>& running,
                      const std::optional<QSet<QString>>& targets)
{
    using SessionFiles::FileTime;
    // Every session path gets a small number for this object's life, so that the pass works on
    // arrays and hashes each path once per folder.
    constexpr FileTime kAbsent = std::numeric_limits<FileTime>::min();

    // 1. Inventory every folder, running or not: times[folder][path id].
    QList<QList<FileTime>> times(folders.size());
    QList<qsizetype> counts(folders.size(), 0);
    for (qsizetype i = 0; i < folders.size(); ++i) {
        QList<FileTime>& t = times[i];
        t.fill(kAbsent, m_paths.size());
        scan(folders[i].url, [&](const QString& path, FileTime time) {
            const int id = intern(path);
            if (id >= t.size())
                t.resize(m_paths.size(), kAbsent);
            if (t[id] == kAbsent)
                ++counts[i];
            t[id] = time;
        });
    }
    const qsizetype pathCount = m_paths.size();
    for (QList<FileTime>& t : times)
        t.resize(pathCount, kAbsent);

    // 2. What was seen in a folder and is gone now was deleted there. A folder that lost nothing
    // and holds as many sessions as it was seen with holds exactly what it held before.
    QSet<QString> keys;
    for (const Folder& folder : folders)
        keys.insert(folder.key);
    // With a key listed twice the last folder's inventory wins; no shortcut then.
    const bool uniqueKeys = keys.size() == folders.size();
    QList<bool> unchanged(folders.size(), false);
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (!m_state.seen.contains(folders[i].key))
            continue;
        bool lost = false;
        const QList<int>& seen = seenIds(folders[i].key);
        for (const int id : seen) {
            if (times[i][id] == kAbsent) {
                m_state.tombstones[folders[i].key].insert(m_paths[id]);
                lost = true;
            }
        }
        unchanged[i] = uniqueKeys && !lost && seen.size() == counts[i];
    }

    // 3. The newest copy of each session; on equal times the earlier folder keeps it.
    QList<qsizetype> source(pathCount, -1);
    QList<FileTime> newest(pathCount, kAbsent);
    int sessions = 0;
    for (qsizetype id = 0; id < pathCount; ++id) {
        for (qsizetype i = 0; i < folders.size(); ++i) {
            if (times[i][id] != kAbsent && (source[id] < 0 || times[i][id] > newest[id])) {
                source[id] = i;
                newest[id] = times[i][id];
            }
        }
        sessions += source[id] >= 0 ? 1 : 0;
    }

    // 4 and 5. Fill every folder that may be written.
    int copied = 0;
    for (qsizetype d = 0; d < folders.size(); ++d) {
        const Folder& dest = folders[d];
        if (running.contains(dest.key) || (targets && !targets->contains(dest.key)) ||
            !SessionFiles::exists(dest.url))
            continue;
        QList<bool> tombstoned(pathCount, false);
        for (const QString& path : m_state.tombstones.value(dest.key)) {
            const auto it = m_pathIds.constFind(path);
            if (it != m_pathIds.cend() && *it < pathCount)
                tombstoned[*it] = true;
        }
        QList<FileTime>& have = times[d];
        for (qsizetype id = 0; id < pathCount; ++id) {
            if (source[id] < 0 || tombstoned[id])
                continue;
            const Folder& from = folders[source[id]];
            if (from.key == dest.key)
                continue;
            // Only a copy more than one second older is replaced: file systems round times.
            if (have[id] != kAbsent && have[id] >= newest[id] - SessionFiles::kSecond)
                continue;
            const QString& path = m_paths[id];
            if (const auto error = SessionFiles::copyWithTime(
                    from.url + u'/' + kSessionsDir + u'/' + path,
                    dest.url + u'/' + kSessionsDir + u'/' + path, newest[id])) {
                SystemLog::write(QStringLiteral("session copy failed %1: %2").arg(path, *error));
                continue;
            }
            if (have[id] == kAbsent) {
                unchanged[d] = false;
                ++counts[d];
            }
            have[id] = newest[id];
            ++copied;
        }
    }

    // 6 to 8. Record what each folder holds now; forget folders that no longer take part.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (unchanged[i])
            continue;
        m_dirty = true;
        QList<int> ids;
        ids.reserve(counts[i]);
        QSet<QString> seen;
        seen.reserve(counts[i]);
        for (qsizetype id = 0; id < pathCount; ++id) {
            if (times[i][id] != kAbsent) {
                ids.append(int(id));
                seen.insert(m_paths[id]);
            }
        }
        m_state.seen.insert(folders[i].key, seen);
        m_seenIds.insert(folders[i].key, ids);
    }
    for (auto* map : {&m_state.seen, &m_state.tombstones}) {
        for (auto it = map->begin(); it != map->end();) {
            if (keys.contains(it.key())) {
                ++it;
            } else {
                m_seenIds.remove(it.key());
                it = map->erase(it);
                m_dirty = true;
            }
        }
    }

    // 9. Save, then publish.
    save();
    if (sessions != m_sessionCount) {
        m_sessionCount = sessions;
        emit sessionCountChanged(sessions);
    }
    m_lastSync = QDateTime::currentDateTime();
    emit lastSyncChanged();
    return copied;
}

void SessionSync::save()
{
    const QString dir = QFileInfo(m_stateFile).absolutePath();
    if (!QDir().mkpath(dir)) {
        SystemLog::write(
            QStringLiteral("could not save sync state: could not create the folder %1").arg(dir));
        return;
    }
    if (m_dirty) {
        m_encoded = SyncStateFile::encode(m_state);
        m_dirty = false;
    }
    if (const auto error = StoreFiles::writeAtomically(m_stateFile, m_encoded))
        SystemLog::write(QStringLiteral("could not save sync state: ") + *error);
}

} // namespace tovali
