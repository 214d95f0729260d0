/*
 * Runs update checks and installations, one piece of work at a time, and publishes their progress
 * as a single state that a window can show. User, information and scheduled checks share one path:
 * beginCheck() starts a FeedCheck, and checkEnded() records the time, tells the delegate and
 * decides by kind what is shown. An offered update moves from available through downloading and
 * installing to a relaunch, or to failed. Timed checks begin only after start(), and each timer
 * callback or finished check arranges the next one.
 */
#include "updates/Updater.h"

#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Notifications.h"
#include "updates/ArchiveInstall.h"
#include "updates/FeedCheck.h"
#include "updates/UpdaterDelegate.h"
#include "updates/UpdatesLog.h"

#include <utility>

namespace tovali {

using Stage = UpdateState::Stage;

// Without stored settings, automatic checks are on. A last check date that cannot be parsed counts
// as no check at all, which makes the next scheduled one overdue. Nothing is scheduled or
// downloaded here.
Updater::Updater(Bundle bundle, Platform platform, UpdaterDelegate* delegate, QObject* parent)
    : QObject(parent), m_bundle(std::move(bundle)), m_platform(std::move(platform)),
      m_delegate(delegate)
{
    Q_ASSERT(m_platform.defaults && m_platform.clock);
    m_installation = m_platform.installation ? m_platform.installation() : Installation::detect();
    Defaults& d = *m_platform.defaults;
    const QVariant automatic = d.object(kAutomaticKey);
    m_automatic = automatic.isValid() ? automatic.toBool() : true;
    const QDateTime last =
        QDateTime::fromString(d.object(kLastCheckKey).toString(), Qt::ISODateWithMs);
    if (last.isValid())
        m_lastCheck = last;
    m_canCheck = true;
}

// Both objects are children of this one, so left to ~QObject they would be deleted only after the
// members, m_http among them, were gone.
Updater::~Updater()
{
    // Work under way ends before the client it runs on.
    delete m_install;
    delete m_check;
}

HttpClient& Updater::http()
{
    // The client is made on first use and kept, since checks and installs hold a reference to it.
    // The failing substitute is kept too, so the source is asked only once in this object's life.
    if (!m_http) {
        QString why = QStringLiteral("this copy of Tovali cannot download");
        if (m_platform.http)
            m_http = m_platform.http(&why);
        if (!m_http) {
            qCWarning(lcUpdates) << "no downloads:" << why;
            m_http = unavailableHttpClient(why);
        }
    }
    return *m_http;
}

void Updater::start()
{
    m_started = true;
    scheduleNext(false);
}

void Updater::setAutomaticallyChecksForUpdates(bool on)
{
    // Written only when it changes, so handing the value back at start-up writes nothing.
    Defaults& d = *m_platform.defaults;
    // A missing setting counts as on: with nothing stored, true writes nothing and false is
    // written.
    const QVariant stored = d.object(kAutomaticKey);
    if ((stored.isValid() ? stored.toBool() : true) != on)
        d.set(kAutomaticKey, on);
    m_automatic = on;
    if (m_started)
        scheduleNext(false);
}

std::optional<QString> Updater::skippedVersion() const
{
    const QString v = m_platform.defaults->object(kSkippedKey).toString();
    return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}

void Updater::checkForUpdates()
{
    beginCheck(CheckKind::user);
}

void Updater::checkForUpdateInformation()
{
    beginCheck(CheckKind::information);
}

void Updater::beginCheck(CheckKind kind)
{
    // An install blocks new checks just as a running check does. What a refused caller gets
    // depends on the kind: the user is shown the current work, the delegate gets an error, and a
    // scheduled check gives way silently.
    const bool installing = m_install != nullptr;
    if (m_check || installing) {
        switch (kind) {
        case CheckKind::user:
            // The check or the installation under way is what the user gets to see.
            if (m_check && m_checkKind != CheckKind::user) {
                // Promotes the running check instead of starting a second one. Its answer will
                // then be shown as if the user had asked for it from the start.
                m_checkKind = CheckKind::user;
                setState({Stage::checking, {}, 0, 0, {}});
            }
            emit showRequested();
            break;
        case CheckKind::information:
            if (m_delegate)
                m_delegate->didAbortWithError(
                    installing ? QStringLiteral("an update is being installed")
                               : QStringLiteral("another update check is running"));
            break;
        case CheckKind::scheduled:
            break;
        }
        return;
    }

    // Only a missing answer falls back to the bundle's feed; an empty string from the delegate is
    // used as it is.
    std::optional<QString> address = m_delegate ? m_delegate->feedUrlString() : std::nullopt;
    const QString feed = address ? *address : m_bundle.feedUrl;
    m_checkKind = kind;
    m_check = new FeedCheck(
        http(), *m_platform.clock,
        {QUrl(feed.trimmed()), m_bundle.publicKey, m_bundle.version, m_installation.archiveType()},
        this);
    // m_checkKind is read when the check ends, not when it starts, so a promotion in beginCheck()
    // or a cancel() in the meantime decides how the outcome is handled.
    connect(m_check, &FeedCheck::finished, this,
            [this](const CheckOutcome& outcome) { checkEnded(m_checkKind, outcome); });
    updateCanCheck();
    if (kind == CheckKind::user) {
        setState({Stage::checking, {}, 0, 0, {}});
        emit showRequested();
    }
}

void Updater::checkEnded(CheckKind kind, const CheckOutcome& outcome)
{
    // This runs inside the check's own finished signal, so the object must outlive the call. The
    // pointer is cleared before the delegate is told, so that canCheck is already true by then.
    m_check->deleteLater();
    m_check = nullptr;
    updateCanCheck();
    // Any kind of check that got an answer counts and puts off the next scheduled one. A failure
    // leaves the date alone, so an overdue check stays overdue.
    if (outcome.kind != CheckOutcome::Kind::failed) {
        m_lastCheck = m_platform.clock->wallTime();
        m_platform.defaults->set(kLastCheckKey, m_lastCheck->toString(Qt::ISODateWithMs));
        emit lastUpdateCheckDateChanged(m_lastCheck);
    }
    switch (outcome.kind) {
    case CheckOutcome::Kind::failed:
        qCInfo(lcUpdates) << "update check failed:" << outcome.error;
        if (m_delegate)
            m_delegate->didAbortWithError(outcome.error);
        if (kind == CheckKind::user)
            setState({Stage::failed, {}, 0, 0, outcome.error});
        break;
    case CheckOutcome::Kind::none:
        if (m_delegate)
            m_delegate->didNotFindUpdate();
        if (kind == CheckKind::user)
            setState({Stage::upToDate, {}, 0, 0, {}});
        break;
    case CheckOutcome::Kind::found:
        if (m_delegate)
            m_delegate->didFindValidUpdate(*outcome.update);
        if (kind == CheckKind::user)
            present(*outcome.update);
        else if (kind == CheckKind::scheduled)
            presentScheduled(*outcome.update);
        break;
    }
    if (m_started)
        scheduleNext(outcome.kind == CheckOutcome::Kind::failed);
}

void Updater::presentScheduled(const FoundUpdate& update)
{
    // Only scheduled checks honour the skipped version; one the user asks for goes straight to
    // present() and offers it again.
    if (skippedVersion() == update.item.version)
        return;
    // Whatever the window shows now stays; the next day's check reminds again.
    if (m_state.stage != Stage::idle)
        return;
    if (m_delegate && !m_delegate->shouldHandleShowingScheduledUpdate())
        return;
    const bool gentle = m_delegate && m_delegate->supportsGentleScheduledUpdateReminders();
    if (!gentle || !m_platform.notifications) {
        present(update);
        return;
    }
    // The notification can be clicked after the updater is gone, hence the guarded pointer. The
    // update is captured by value, as the check that found it will have been deleted.
    QPointer<Updater> self(this);
    const auto open = [self, update] {
        if (self)
            self->present(update);
    };
    m_platform.notifications->post(
        QStringLiteral("Tovali %1 is available").arg(update.item.displayVersion), QString(), open,
        open);
}

void Updater::present(const FoundUpdate& update)
{
    // A late click on a notification can arrive during an install; the stage is then kept and only
    // the window is brought up.
    if (m_state.stage != Stage::downloading && m_state.stage != Stage::installing) {
        if (m_delegate)
            m_delegate->willShowUpdate();
        setState({Stage::available, update, 0, 0, {}});
    }
    emit showRequested();
}

void Updater::install()
{
    if (m_state.stage != Stage::available || !m_state.update || m_install ||
        !m_installation.installsArchives())
        return;
    const FoundUpdate update = *m_state.update;
    m_installCancelled = false;
    m_install = new ArchiveInstall(http(), *m_platform.clock, m_installation, update,
                                   m_bundle.publicKey, this);
    connect(m_install, &ArchiveInstall::progress, this, [this](qint64 received, qint64 total) {
        // Ignores progress that arrives after cancel() has reset the state, or once installing has
        // begun.
        if (m_state.stage != Stage::downloading)
            return;
        m_state.received = received;
        m_state.total = total;
        emit stateChanged();
    });
    connect(m_install, &ArchiveInstall::installingStarted, this, [this] {
        UpdateState s = m_state;
        s.stage = Stage::installing;
        setState(s);
    });
    connect(m_install, &ArchiveInstall::finished, this, &Updater::installEnded);
    // The length from the feed serves as the total until the first progress signal. The stage is
    // set before start(), so signals from the install find it in place.
    setState({Stage::downloading, update, 0, update.archive ? update.archive->length : 0, {}});
    updateCanCheck();
    m_install->start();
}

void Updater::installEnded(std::optional<QString> error)
{
    m_install->deleteLater();
    m_install = nullptr;
    updateCanCheck();
    // A cancelled install ends here whatever its result: cancel() has already reset the state, so
    // no error is shown and nothing is relaunched.
    if (std::exchange(m_installCancelled, false))
        return;
    if (error) {
        UpdateState s = m_state;
        s.stage = Stage::failed;
        s.error = *error;
        setState(s);
        return;
    }
    const QString program = m_installation.program;
    setState({});
    qCInfo(lcUpdates) << "update installed; starting" << program;
    if (m_platform.relaunch)
        m_platform.relaunch(program);
}

void Updater::remindLater()
{
    if (m_state.stage == Stage::available)
        setState({});
}

void Updater::skipThisVersion()
{
    if (m_state.stage != Stage::available || !m_state.update)
        return;
    // One version is remembered, so skipping 1.3 after 1.2 forgets 1.2.
    m_platform.defaults->set(kSkippedKey, m_state.update->item.version);
    setState({});
}

void Updater::cancel()
{
    if (m_check && m_checkKind == CheckKind::user) {
        // The check runs on quietly; its answer only reaches the delegate.
        m_checkKind = CheckKind::information;
        setState({});
        return;
    }
    // Only the download can be cancelled; once the stage is installing, this does nothing. The
    // flag is set before cancel() so that installEnded() sees it however soon finished comes.
    // Until then m_install stays set and blocks new work.
    if (m_install && m_state.stage == Stage::downloading) {
        m_installCancelled = true;
        setState({});
        m_install->cancel();
    }
}

void Updater::dismiss()
{
    // Checking, downloading and installing are left alone, since work is still running behind
    // them.
    if (m_state.stage == Stage::available || m_state.stage == Stage::upToDate ||
        m_state.stage == Stage::failed)
        setState({});
}

void Updater::setState(UpdateState state)
{
    m_state = std::move(state);
    emit stateChanged();
}

void Updater::updateCanCheck()
{
    const bool can = !m_check && !m_install;
    if (can != m_canCheck) {
        m_canCheck = can;
        emit canCheckForUpdatesChanged(can);
    }
}

void Updater::schedule(qint64 delayMs)
{
    // Earlier callbacks are not removed from the clock but made stale: after two calls the first
    // holds 1 and the counter is 2, so only the second acts. At most one tick is live.
    const quint64 generation = ++m_scheduleGeneration;
    m_platform.clock->after(delayMs, this, [this, generation] {
        if (generation == m_scheduleGeneration)
            scheduledTick();
    });
}

void Updater::scheduleNext(bool afterFailure)
{
    if (!m_automatic) {
        ++m_scheduleGeneration; // forgets the pending tick
        return;
    }
    const QDateTime now = m_platform.clock->wallTime();
    // A last check "in the future" means the clock was set back: start over from now.
    const bool overdue =
        !m_lastCheck || *m_lastCheck > now || m_lastCheck->msecsTo(now) >= kCheckIntervalMs;
    if (overdue) {
        // After a failure the wait is kScheduleTickMs, not the start-up delay, which sets the pace
        // of retries while the server is unreachable.
        schedule(afterFailure ? kScheduleTickMs : kFirstCheckDelayMs);
        return;
    }
    const qint64 remaining = kCheckIntervalMs - m_lastCheck->msecsTo(now);
    // Waits are capped at one tick and the wall clock is read again each time, so a changed clock
    // is noticed within a tick instead of after the whole interval.
    schedule(std::min(remaining, kScheduleTickMs));
}

void Updater::scheduledTick()
{
    if (!m_automatic)
        return;
    const QDateTime now = m_platform.clock->wallTime();
    // Being woken does not mean a check is due: the wait may have been a capped one, or another
    // check may have finished since.
    const bool due =
        !m_lastCheck || *m_lastCheck > now || m_lastCheck->msecsTo(now) >= kCheckIntervalMs;
    if (!due) {
        scheduleNext(false);
        return;
    }
    // If a check is running afterwards, new or already under way, checkEnded() arranges the next
    // tick. During an install there is no m_check, so the tick must be renewed here or the chain
    // would stop.
    beginCheck(CheckKind::scheduled);
    // Busy with something else: look again later.
    if (!m_check)
        schedule(kScheduleTickMs);
}

} // namespace tovali
