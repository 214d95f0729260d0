#pragma once

#include "platform/Failure.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace tovali {

// Copies of sessions that held work of their own when a newer copy replaced them, kept in
// Tovali's store as overwritten/<account folder>/<relative path>.<UTC time> (with "-2", "-3" …
// after the time when one second holds several): at most ten per session, none older than 30
// days. They sit outside every data folder, so they are never shared.
class KeptCopies {
public:
    static constexpr int kPerSession = 10;
    static constexpr int kMaxAgeDays = 30;

    explicit KeptCopies(const QString& storeDir);

    // <store>/overwritten.
    QString folder() const { return m_folder; }

    // Keeps bytes as the newest copy of the session at path ("a/b/local_x.json") of the account
    // folder, written whole as a new file in private folders; then the oldest copies beyond the
    // limit go. Returns the kept file's path, or absent with the reason in error.
    // The copy is named after nowUtc.
    [[nodiscard]] std::optional<QString> keep(const QString& account, const QString& path,
                                              const QByteArray& bytes, const QDateTime& nowUtc,
                                              QString* error);

    // Drops kept copies older than the age limit, and temporary files left by killed writes.
    void tidy(const QDateTime& nowUtc);

    // What a kept copy's name tells: the session's file name, the UTC time it was kept and its
    // number within that second.
    struct Name {
        QByteArray session;
        QDateTime time;
        int number = 1;
        // Older first.
        bool operator<(const Name& other) const
        {
            return time != other.time ? time < other.time : number < other.number;
        }
    };
    // Absent for a name that is not a kept copy's.
    static std::optional<Name> parse(const QByteArray& keptName);

private:
    QString m_store;
    QString m_folder;
};

} // namespace tovali
