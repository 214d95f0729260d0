#pragma once

#include "platform/Failure.h"

#include "core/KeptCopies.h"
#include "core/SessionFiles.h"
#include "core/SyncStateFile.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tovali {

class Clock;

// Shares Claude coding sessions between account data folders: the newest copy of every session
// goes into every folder that may be written and lacks it or holds an older copy. Folders of
// running instances are read but never written, and a session deleted from a folder is never
// copied back into it. A pass (runPass) may run on any one thread at a time, while the object's
// owner thread reads only what publish() stored; sync() is both in one go.
//
// Nothing leaves the data folders: below each data folder every level is opened from its parent
// without following links, only regular files are sessions, and what a pass creates is private.
// A copy that holds work the newer one lacks is kept in the store before it is replaced.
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

    // The state file: at most this large, read and written. A million sessions in ten folders
    // take about 130 MB.
    static constexpr qint64 kStateFileLimit = qint64(1) << 30;

    // The state file is loaded by the first pass, not here. One that cannot be read is kept aside
    // at the next save, and the previous state file stands in for it; with neither, the state
    // starts empty. The clock's wall time dates the passes and the kept copies; it must outlive
    // the sync.
    SessionSync(const QString& stateFile, const Clock& clock, QObject* parent = nullptr);
    ~SessionSync() override;

    // Distinct sessions found across all folders by the last pass.
    int sessionCount() const { return m_sessionCount; }
    // When the last pass finished; absent before the first.
    std::optional<QDateTime> lastSync() const { return m_lastSync; }

    // One pass. Folders' order decides ties; running folders are never written; with targets,
    // only those folders are. Returns how many files were copied.
    int sync(const QList<Folder>& folders, const QSet<QString>& running,
             const std::optional<QSet<QString>>& targets);

    // What a pass found, for publish().
    struct PassResult {
        int copied = 0;
        int sessions = 0;
        QDateTime finished;
    };
    // A pass without publishing it: no signal, and nothing that sessionCount() and lastSync()
    // read is touched. inUse, when given, is asked just before a folder would be written (from
    // the thread the pass runs on); a folder in use is left as a running one.
    PassResult runPass(const QList<Folder>& folders, const QSet<QString>& running,
                       const std::optional<QSet<QString>>& targets,
                       const std::function<bool(const Folder&)>& inUse = {});
    // Makes a pass's outcome what sessionCount() and lastSync() tell, and signals it.
    void publish(const PassResult& result);

    // The sessions of one data folder: regular files named "local_….json" exactly three levels
    // below its "claude-code-sessions", reached without following links; hidden names and names
    // that are not UTF-8 are skipped at every level.
    static Inventory inventory(const QString& url);

    // Beside the state file: the copies' last times, and the copies kept before being replaced.
    QString timesFile() const { return m_timesFile; }
    QString keptCopiesFolder() const { return m_kept.folder(); }

signals:
    void sessionCountChanged(int count);
    void lastSyncChanged();

private:
    struct Pass;

    void chooseDestinations(Pass& pass, const QSet<QString>& running,
                            const std::optional<QSet<QString>>& targets) const;
    void numberRememberedPaths(Pass& pass);
    void takeInventories(Pass& pass);
    void recordDeletions(Pass& pass);
    void findNewestCopies(Pass& pass) const;
    void fillDestination(Pass& pass, qsizetype dest);
    Failure copySession(Pass& pass, qsizetype from, qsizetype dest, int id,
                                       bool keepReplaced);
    void rememberWhatIsSeen(Pass& pass);
    void forgetDepartedFolders(const Pass& pass);
    void tidyStore();
    void ensureLoaded();

    void loadState();
    void loadTimes();
    void save();
    void saveTimes();
    bool stateFileHolds(const QByteArray& bytes) const;
    bool keepUnreadableStateFiles();
    void reportOnce(const QString& line);

    int intern(const QString& path);
    const QList<int>& seenIds(const QString& key);

    QString m_stateFile;
    const Clock& m_clock;
    QString m_previousFile;
    // Beside the state: what each folder's copies' times were at the end of the last pass, so a
    // new run tells a copy changed since from one Tovali left as it was.
    QString m_timesFile;
    bool m_loaded = false;
    bool m_timesDirty = false;
    SyncState m_state;
    // The state as last encoded; encoding again is skipped while the state has not changed, and
    // writing it while the file holds it already.
    QByteArray m_encoded;
    bool m_dirty = true;
    // The bytes of the last good state file, and what the previous-state file is known to hold.
    QByteArray m_lastGood;
    QByteArray m_previousHolds;
    // State files that could not be read; they are moved aside before anything is saved.
    struct Unreadable {
        QString path;
        QString reason;
    };
    QList<Unreadable> m_unreadable;

    KeptCopies m_kept;
    std::optional<QDateTime> m_lastTidy;
    // What was logged once and is not repeated on every pass.
    QSet<QString> m_reported;

    // Session paths numbered for the life of this object, and each folder's seen set as numbers.
    QHash<QString, int> m_pathIds;
    QList<QString> m_paths;
    QHash<QString, QList<int>> m_seenIds;
    // Each folder's modification times at the end of the last pass, by path number: a copy whose
    // time differs was changed since, by someone other than this pass.
    QHash<QString, QList<SessionFiles::FileTime>> m_lastTimes;
    int m_sessionCount = 0;
    std::optional<QDateTime> m_lastSync;
};

} // namespace tovali
