#include "app/SyncSchedule.h"

#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "launcher/Launcher.h"
#include "platform/Clock.h"

#include <QPointer>

namespace tovali {

SyncSchedule::SyncSchedule(Settings& settings, ProfileStore& store, Launcher& launcher,
                           SessionSync& sessions, Clock& clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_store(store), m_launcher(launcher),
      m_sessions(sessions), m_clock(clock)
{
}

void SyncSchedule::start()
{
    QPointer<SyncSchedule> self(this);
    // The launch waits for this pass, so the new instance starts with the shared sessions.
    m_launcher.beforeLaunch = [self](const Profile& profile) {
        if (self)
            self->syncSessions(profile);
    };
    m_launcher.onInstanceQuit = [self](AppKind kind) {
        if (self && kind == AppKind::claude)
            self->syncSessions();
    };
    // The signal comes after the value is stored, so the pass sees sharing on.
    connect(&m_settings, &Settings::shareSessionsChanged, this, [this](bool on) {
        if (on)
            syncSessions();
    });
    syncSessions();
    scheduleNext();
}

void SyncSchedule::scheduleNext()
{
    QPointer<SyncSchedule> self(this);
    m_clock.after(kIntervalMs, this, [self] {
        if (!self)
            return;
        self->syncSessions();
        self->scheduleNext();
    });
}

void SyncSchedule::syncSessions(const std::optional<Profile>& into)
{
    if (!m_settings.shareSessions())
        return;
    m_launcher.refresh();
    QList<SessionSync::Folder> folders;
    for (const Profile& p : m_store.profiles()) {
        if (p.app == AppKind::claude)
            folders.append({p.instanceKey(), p.dataFolder()});
    }
    QSet<QString> running;
    for (auto it = m_launcher.running().cbegin(); it != m_launcher.running().cend(); ++it)
        running.insert(it.key());
    std::optional<QSet<QString>> targets;
    if (into)
        targets = QSet<QString>{into->instanceKey()};
    m_sessions.sync(folders, running, targets);
}

} // namespace tovali
