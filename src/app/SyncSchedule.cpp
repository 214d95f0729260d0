#include "app/SyncSchedule.h"

#include "core/ProfileStore.h"
#include "core/Settings.h"
#include "launcher/Launcher.h"
#include "platform/Clock.h"

#include <QPointer>

namespace tovali {

SyncSchedule::SyncSchedule(Settings& settings, ProfileStore& store, Launcher& launcher,
                           SyncRunner& passes, Clock& clock, QObject* parent)
    : QObject(parent), m_settings(settings), m_store(store), m_launcher(launcher),
      m_passes(passes), m_clock(clock)
{
}

SyncRunner::Scope SyncSchedule::scope(ProfileStore& store, Launcher& launcher)
{
    launcher.refresh();
    SyncRunner::Scope scope;
    for (const Profile& p : store.profiles()) {
        if (p.app == AppKind::claude)
            scope.folders.append({p.instanceKey(), p.dataFolder()});
    }
    for (auto it = launcher.running().cbegin(); it != launcher.running().cend(); ++it)
        scope.running.insert(it.key());
    return scope;
}

void SyncSchedule::start()
{
    QPointer<SyncSchedule> self(this);
    // The launch waits for this pass, so the new instance starts with the shared sessions; the
    // interface goes on meanwhile. A pass in flight ends first: it may not know of the launch.
    m_launcher.beforeLaunch = [self](const Profile& profile, std::function<void()> proceed) {
        if (self && self->m_settings.shareSessions())
            self->m_passes.request(QSet<QString>{profile.instanceKey()}, std::move(proceed));
        else
            proceed();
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
    std::optional<QSet<QString>> targets;
    if (into)
        targets = QSet<QString>{into->instanceKey()};
    m_passes.request(targets);
}

} // namespace tovali
