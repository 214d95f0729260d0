#include "platform/MessageBus.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SessionBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

namespace tovali {

namespace {

const QString kPath = QStringLiteral("/live/tovali");
const QString kInterface = QStringLiteral("live.tovali");
const QString kMember = QStringLiteral("show");

class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(std::function<void(const QString&)> handler) : m_handler(std::move(handler))
    {
    }

public slots:
    void onShow(const QDBusMessage& message)
    {
        // A missing or non-string argument means the list page.
        QString page = QStringLiteral("list");
        const QVariantList args = message.arguments();
        if (!args.isEmpty() && args.first().metaType().id() == QMetaType::QString)
            page = args.first().toString();
        m_handler(page);
    }

private:
    std::function<void(const QString&)> m_handler;
};

class DBusMessageBus final : public MessageBus {
public:
    ~DBusMessageBus() override { delete m_receiver; }

    void sendShow(const QString& page) override
    {
        if (!sessionBusReachable())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kMember);
        signal << page;
        bus.send(signal);
        // The bus daemon answers a ping only after it has taken every earlier message from this
        // connection, so the signal has left the process before it exits. No listener is waited
        // for; the daemon itself answers at once.
        QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        bus.call(ping, QDBus::Block, 500);
    }

    bool listenForShow(std::function<void(const QString&)> handler) override
    {
        if (!sessionBusReachable())
            return false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        delete m_receiver;
        m_receiver = new Receiver(std::move(handler));
        // An empty signature matches the signal whatever it carries, so a sender that left the
        // argument out, or sent another type, still opens the list.
        return bus.connect(QString(), kPath, kInterface, kMember, m_receiver,
                           SLOT(onShow(QDBusMessage)));
    }

private:
    Receiver* m_receiver = nullptr;
};

} // namespace

std::unique_ptr<MessageBus> createMessageBus()
{
    return std::make_unique<DBusMessageBus>();
}

} // namespace tovali

#include "DBusMessageBus.moc"
