#pragma once

#include "core/Profile.h"
#include "core/SyncRunner.h"

#include <QObject>

#include <optional>

namespace tovali {

class Clock;
class Launcher;
class ProfileStore;
class Settings;

// When session-sharing passes run, and into which folders: the pass at the end of start-up,
// every 90 seconds, before a launch (into the new instance's folder only), after a Claude
// instance quits, when sharing is turned on, and when the panel asks. Every trigger goes through
// syncSessions, which does nothing while sharing is off. Passes run on the runner's thread; a
// launch waits for its pass without holding up the interface.
class SyncSchedule : public QObject {
    Q_OBJECT
public:
    // Everything given must outlive the schedule.
    SyncSchedule(Settings& settings, ProfileStore& store, Launcher& launcher, SyncRunner& passes,
                 Clock& clock, QObject* parent = nullptr);

    // What a pass covers: the Claude accounts' folders, and which of them run now.
    static SyncRunner::Scope scope(ProfileStore& store, Launcher& launcher);

    // Installs the launcher's hooks and the settings subscription, runs the start-up pass and
    // starts the periodic timer. Call once.
    void start();

    // Asks for a pass over the Claude accounts' folders, the running ones never written; with
    // an account, only that account's folder is written.
    void syncSessions(const std::optional<Profile>& into = std::nullopt);

    static constexpr qint64 kIntervalMs = 90000;

private:
    void scheduleNext();

    Settings& m_settings;
    ProfileStore& m_store;
    Launcher& m_launcher;
    SyncRunner& m_passes;
    Clock& m_clock;
};

} // namespace tovali
