#include "notifications.h"
#include "platform/LogCategories.h"
#include "platform/Notifications.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SessionBus.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QHash>
#include <QPointer>

#include <optional>
#include <utility>

namespace tovali {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The action a server runs when the bubble itself is clicked.
const QString kDefaultAction = QStringLiteral("default");

class FreedesktopNotifications final : public QObject, public Notifications {
    Q_OBJECT
public:
    FreedesktopNotifications()
    {
        if (!sessionBusReachable())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        m_server = new OrgFreedesktopNotificationsInterface(kService, kPath, bus, this);
        // Signals are taken from whichever process owns the name, so a server that restarts
        // keeps its clicks reaching us.
        connect(m_server, &OrgFreedesktopNotificationsInterface::ActionInvoked, this,
                &FreedesktopNotifications::onActionInvoked);
        connect(m_server, &OrgFreedesktopNotificationsInterface::NotificationClosed, this,
                &FreedesktopNotifications::onClosed);
    }

    void post(const QString& summary, const QString& body, std::function<void()> activated,
              std::function<void()> failed) override
    {
        if (!m_server) {
            if (failed)
                QMetaObject::invokeMethod(this, failed, Qt::QueuedConnection);
            return;
        }
        const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("live.tovali")}};
        auto pending =
            m_server->Notify(QStringLiteral("Tovali"), 0, QStringLiteral("live.tovali"), summary,
                             body, {kDefaultAction, QStringLiteral("Open")}, hints, -1);
        auto* watcher = new QDBusPendingCallWatcher(pending, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, activated = std::move(activated),
                 failed = std::move(failed)](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    const QDBusPendingReply<uint> reply = *w;
                    if (reply.isError()) {
                        qCInfo(lcApp) << "no notification shown:" << reply.error().message();
                        if (failed)
                            failed();
                        return;
                    }
                    m_waiting.insert(reply.value(), activated);
                });
    }

    void postReplacing(const QString& tag, const QString& summary, const QString& body) override
    {
        if (!m_server)
            return;
        Replacing& r = m_replacing[tag];
        // While the server has not yet answered with the id of the last one, the newest waits,
        // so that it replaces that one instead of standing beside it.
        if (r.pending) {
            r.queued = {summary, body};
            return;
        }
        r.pending = true;
        const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("live.tovali")}};
        auto* watcher = new QDBusPendingCallWatcher(
            m_server->Notify(QStringLiteral("Tovali"), r.shownId, QStringLiteral("live.tovali"),
                             summary, body, {}, hints, -1),
            this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, tag](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    const QDBusPendingReply<uint> reply = *w;
                    Replacing& r = m_replacing[tag];
                    r.pending = false;
                    if (reply.isError())
                        qCInfo(lcApp) << "no notification shown:" << reply.error().message();
                    else
                        r.shownId = reply.value();
                    if (r.queued) {
                        const auto [summary, body] = *std::exchange(r.queued, std::nullopt);
                        postReplacing(tag, summary, body);
                    }
                });
    }

private:
    // The notifications shown under one tag: the last one's id and the one waiting for it.
    struct Replacing {
        uint shownId = 0;
        bool pending = false;
        std::optional<std::pair<QString, QString>> queued;
    };

    void onActionInvoked(uint id, const QString& action)
    {
        if (action != kDefaultAction)
            return;
        // Taken out first: a server sends NotificationClosed after the click as well.
        const std::function<void()> f = m_waiting.take(id);
        if (f)
            f();
    }
    void onClosed(uint id, uint)
    {
        m_waiting.remove(id);
        // A closed notification can no longer be replaced; the next one under its tag is new.
        for (Replacing& r : m_replacing) {
            if (r.shownId == id)
                r.shownId = 0;
        }
    }

    QPointer<OrgFreedesktopNotificationsInterface> m_server;
    QHash<uint, std::function<void()>> m_waiting;
    QHash<QString, Replacing> m_replacing;
};

} // namespace

std::unique_ptr<Notifications> createNotifications()
{
    return std::make_unique<FreedesktopNotifications>();
}

} // namespace tovali

#include "FreedesktopNotifications.moc"
