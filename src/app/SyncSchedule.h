#pragma once

#include "core/Profile.h"

#include <QObject>

#include <optional>

namespace tovali {

class Clock;
class Launcher;
class ProfileStore;
class SessionSync;
class Settings;

// When session-sharing passes run, and into which folders: the pass at the end of start-up,
// every 90 seconds, before a launch (into the new instance's folder only), after a Claude
// instance quits, when sharing is turned on, and when the panel asks. Every trigger goes through
// syncSessions, which does nothing while sharing is off.
class SyncSchedule : public QObject {
    Q_OBJECT
public:
    // Everything given must outlive the schedule.
    SyncSchedule(Settings& settings, ProfileStore& store, Launcher& launcher, SessionSync& sessions,
                 Clock& clock, QObject* parent = nullptr);

    // Installs the launcher's hooks and the settings subscription, runs the start-up pass and
    // starts the periodic timer. Call once.
    void start();

    // One pass over the Claude accounts' folders, the running ones never written; with an
    // account, only that account's folder is written.
    void syncSessions(const std::optional<Profile>& into = std::nullopt);

    static constexpr qint64 kIntervalMs = 90000;

private:
    void scheduleNext();

    Settings& m_settings;
    ProfileStore& m_store;
    Launcher& m_launcher;
    SessionSync& m_sessions;
    Clock& m_clock;
};

} // namespace tovali
