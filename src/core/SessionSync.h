#pragma once

#include "core/SessionFiles.h"
#include "core/SyncStateFile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace tovali {

// Shares Claude coding sessions between account data folders: the newest copy of every session
// goes into every folder that may be written and lacks it or holds an older copy. Folders of
// running instances are read but never written, and a session deleted from a folder is never
// copied back into it. Main thread only; a pass runs synchronously from start to end.
class SessionSync : public QObject {
    Q_OBJECT
public:
    // One account data folder taking part in a pass.
    struct Folder {
        QString key; // the folder's identity in the state and in the running and target sets
        QString url; // the data folder itself (sessions are below "claude-code-sessions")
        bool operator==(const Folder&) const = default;
    };
    // Relative session path ("acct/org/local_x.json") to its modification time.
    using Inventory = QHash<QString, SessionFiles::FileTime>;

    // Loads the state file; a missing, unreadable or malformed one is the empty state.
    explicit SessionSync(const QString& stateFile, QObject* parent = nullptr);

    // Distinct sessions found across all folders by the last pass.
    int sessionCount() const { return m_sessionCount; }
    // When the last pass finished; absent before the first.
    std::optional<QDateTime> lastSync() const { return m_lastSync; }

    // One pass. Folders' order decides ties; running folders are never written; with targets,
    // only those folders are. Returns how many files were copied.
    int sync(const QList<Folder>& folders, const QSet<QString>& running,
             const std::optional<QSet<QString>>& targets);

    // The sessions of one data folder: names beginning "local_" and ending ".json", exactly three
    // levels below its "claude-code-sessions"; hidden names are skipped at every level.
    static Inventory inventory(const QString& url);

signals:
    void sessionCountChanged(int count);
    void lastSyncChanged();

private:
    template <typename F> static void scan(const QString& url, F&& found);
    int intern(const QString& path);
    const QList<int>& seenIds(const QString& key);
    void save();

    QString m_stateFile;
    SyncState m_state;
    // The state as last encoded; encoding again is skipped while the state has not changed.
    QByteArray m_encoded;
    bool m_dirty = true;
    // Session paths numbered for the life of this object, and each folder's seen set as numbers.
    QHash<QString, int> m_pathIds;
    QList<QString> m_paths;
    QHash<QString, QList<int>> m_seenIds;
    int m_sessionCount = 0;
    std::optional<QDateTime> m_lastSync;
};

} // namespace tovali
