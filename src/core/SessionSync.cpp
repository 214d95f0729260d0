#include "core/SessionSync.h"

#include "core/StoreFiles.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

SessionSync::Inventory SessionSync::inventory(const QString& url)
{
    Inventory found;
    const QByteArray root = QFile::encodeName(url + u'/' + kSessionsDir);
    const int rootFd = ::open(root.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return found;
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
                found.insert(prefix + QFile::decodeName(n),
                             SessionFiles::FileTime(st.st_mtim.tv_sec) * SessionFiles::kSecond +
                                 st.st_mtim.tv_nsec);
            });
        });
    });
    return found;
}

int SessionSync::sync(const QList<Folder>& folders, const QSet<QString>& running,
                      const std::optional<QSet<QString>>& targets)
{
    // 1. Inventory every folder, running or not.
    QList<Inventory> inventories;
    inventories.reserve(folders.size());
    for (const Folder& folder : folders)
        inventories.append(inventory(folder.url));

    // 2. What was seen in a folder and is gone now was deleted there.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const auto seen = m_state.seen.constFind(folders[i].key);
        if (seen == m_state.seen.cend())
            continue;
        for (const QString& path : *seen) {
            if (!inventories[i].contains(path))
                m_state.tombstones[folders[i].key].insert(path);
        }
    }

    // 3. The newest copy of each session; on equal times the earlier folder keeps it.
    struct Newest {
        qsizetype folder;
        SessionFiles::FileTime time;
    };
    QHash<QString, Newest> newest;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        for (auto it = inventories[i].cbegin(); it != inventories[i].cend(); ++it) {
            auto current = newest.find(it.key());
            if (current == newest.end())
                newest.insert(it.key(), Newest{i, it.value()});
            else if (it.value() > current->time)
                *current = Newest{i, it.value()};
        }
    }

    // 4 and 5. Fill every folder that may be written.
    int copied = 0;
    for (qsizetype d = 0; d < folders.size(); ++d) {
        const Folder& dest = folders[d];
        if (running.contains(dest.key) || (targets && !targets->contains(dest.key)) ||
            !SessionFiles::exists(dest.url))
            continue;
        const QSet<QString> tombstones = m_state.tombstones.value(dest.key);
        Inventory& have = inventories[d];
        for (auto it = newest.cbegin(); it != newest.cend(); ++it) {
            const Folder& source = folders[it->folder];
            if (source.key == dest.key || tombstones.contains(it.key()))
                continue;
            const auto existing = have.constFind(it.key());
            // Only a copy more than one second older is replaced: file systems round times.
            if (existing != have.cend() && *existing >= it->time - SessionFiles::kSecond)
                continue;
            const QString from = source.url + u'/' + kSessionsDir + u'/' + it.key();
            const QString to = dest.url + u'/' + kSessionsDir + u'/' + it.key();
            if (const auto error = SessionFiles::copyWithTime(from, to, it->time)) {
                SystemLog::write(QStringLiteral("Tovali: session copy failed %1: %2").arg(it.key(), *error));
                continue;
            }
            have.insert(it.key(), it->time);
            ++copied;
        }
    }

    // 6 to 8. Record what each folder holds now; forget folders that no longer take part.
    QSet<QString> keys;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        keys.insert(folders[i].key);
        QSet<QString>& seen = m_state.seen[folders[i].key];
        seen.clear();
        seen.reserve(inventories[i].size());
        for (auto it = inventories[i].cbegin(); it != inventories[i].cend(); ++it)
            seen.insert(it.key());
    }
    for (auto* map : {&m_state.seen, &m_state.tombstones}) {
        for (auto it = map->begin(); it != map->end();) {
            if (keys.contains(it.key()))
                ++it;
            else
                it = map->erase(it);
        }
    }

    // 9. Save, then publish.
    save();
    const int count = int(newest.size());
    if (count != m_sessionCount) {
        m_sessionCount = count;
        emit sessionCountChanged(count);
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
            QStringLiteral("Tovali: could not save sync state: could not create the folder %1").arg(dir));
        return;
    }
    if (const auto error = StoreFiles::writeAtomically(m_stateFile, SyncStateFile::encode(m_state)))
        SystemLog::write(QStringLiteral("Tovali: could not save sync state: ") + *error);
}

} // namespace tovali
