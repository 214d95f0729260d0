#pragma once

// A notification server stand-in: owns org.freedesktop.Notifications on a connection of its own
// on the test's session bus and records every notification it is asked to show.
#include <QDBusConnection>
#include <QStringList>
#include <QVariantMap>

class NotificationStandin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Shown {
        QString app;
        uint replaces;
        QString summary, body;
        QVariantMap hints;
        uint id;
    };
    QList<Shown> shown;
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "notification-standin");

    ~NotificationStandin() override
    {
        bus.unregisterService("org.freedesktop.Notifications");
        bus.unregisterObject("/org/freedesktop/Notifications");
    }
    bool start()
    {
        return bus.registerObject("/org/freedesktop/Notifications", this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService("org.freedesktop.Notifications");
    }

public slots:
    uint Notify(const QString& app, uint replaces, const QString&, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int)
    {
        const uint id = replaces ? replaces : 100 + uint(shown.size());
        shown.append({app, replaces, summary, body, hints, id});
        return id;
    }
};
