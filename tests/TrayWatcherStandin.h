/*
 * Calls reach handleMessage(), which notes the first argument of a registration in registered and
 * replies, or sends an error for other methods of the interface. Nothing is on the bus until
 * start() succeeds. After stop(), the same object can start again to act as a restarted tray;
 * registered keeps its old entries, so clear it first when counting new ones.
 */
#pragma once

// A StatusNotifierWatcher stand-in: owns org.kde.StatusNotifierWatcher on a connection of its
// own on the test's session bus and records every item registered with it.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

class TrayWatcherStandin : public QDBusVirtualObject {
public:
    explicit TrayWatcherStandin(const QString& connectionName = "tray-watcher")
        : m_name(connectionName),
          bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
    {
    }
    ~TrayWatcherStandin() override { stop(); }

    bool start()
    {
        // The object goes up before the name, so a program that reacts to the name finds something
        // to call.
        return bus.registerVirtualObject("/StatusNotifierWatcher", this) &&
               bus.registerService("org.kde.StatusNotifierWatcher");
    }
    void stop()
    {
        bus.unregisterService("org.kde.StatusNotifierWatcher");
        bus.unregisterObject("/StatusNotifierWatcher");
    }

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override
    {
        if (m.interface() != "org.kde.StatusNotifierWatcher")
            return false;
        // send() is not const, and a copy refers to the same connection.
        QDBusConnection c = connection;
        if (m.member() == "RegisterStatusNotifierItem") {
            registered.append(m.arguments().value(0).toString());
            c.send(m.createReply());
            return true;
        }
        c.send(m.createErrorReply("org.freedesktop.DBus.Error.UnknownMethod", "not served"));
        return true;
    }

    QStringList registered;

private:
    QString m_name;

public:
    QDBusConnection bus;
};
