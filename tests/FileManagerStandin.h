#pragma once

// A file manager stand-in for the private session bus: owns org.freedesktop.FileManager1 on a
// connection of its own and records the items it is asked to show.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

class FileManagerStandin : public QDBusVirtualObject {
public:
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-fm");
    QStringList shown;

    bool start()
    {
        return bus.registerVirtualObject("/org/freedesktop/FileManager1", this) &&
               bus.registerService("org.freedesktop.FileManager1");
    }
    ~FileManagerStandin() override
    {
        bus.unregisterService("org.freedesktop.FileManager1");
        bus.unregisterObject("/org/freedesktop/FileManager1");
        QDBusConnection::disconnectFromBus("fake-fm");
    }
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override
    {
        if (m.interface() != "org.freedesktop.FileManager1" || m.member() != "ShowItems")
            return false;
        shown += m.arguments().value(0).toStringList();
        QDBusConnection(connection).send(m.createReply());
        return true;
    }
};
