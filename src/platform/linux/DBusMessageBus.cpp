/*
 * Carries "show" and "open" requests between processes as session bus signals and settles which
 * process holds the session. Senders broadcast without naming a receiver; listeners match on path,
 * interface and member, and a small receiver object unpacks each signal for the handler. The claim
 * is made through a bus name, or through a file lock when the bus gives no answer. Sending and
 * listening have no such fallback: without a bus, a request is dropped and listening returns
 * false.
 */
#include "platform/MessageBus.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SessionBus.h"

#include "platform/LogCategories.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QObject>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tovali {

namespace {

// Senders and listeners share these names, and a signal is matched by them alone. The service name
// serves only the claim; no signal is addressed to it.
const QString kPath = QStringLiteral("/live/tovali");
const QString kInterface = QStringLiteral("live.tovali");
const QString kMember = QStringLiteral("show");
const QString kOpenMember = QStringLiteral("open");
const QString kServiceName = QStringLiteral("live.tovali");

// QtDBus delivers signals to slots of a QObject, so this object stands between the bus and the
// plain function. Taking the whole message lets the slot check the arguments itself.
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
        // Only the type is checked: an empty string is passed on as the page, and further
        // arguments are ignored.
        if (!args.isEmpty() && args.first().metaType().id() == QMetaType::QString)
            page = args.first().toString();
        m_handler(page);
    }

private:
    std::function<void(const QString&)> m_handler;
};

class OpenReceiver : public QObject {
    Q_OBJECT
public:
    explicit OpenReceiver(std::function<void(const QString&, const QString&)> handler)
        : m_handler(std::move(handler))
    {
    }

public slots:
    void onOpen(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        // Gives an empty string for an argument that is missing or is not a string, so the index
        // never runs past the list.
        const auto text = [&](int i) {
            return args.size() > i && args[i].metaType().id() == QMetaType::QString
                       ? args[i].toString()
                       : QString();
        };
        // The account id is required, the startup id is not: a signal with only "a1" calls the
        // handler with "a1" and an empty string.
        if (text(0).isEmpty())
            return;
        m_handler(text(0), text(1));
    }

private:
    std::function<void(const QString&, const QString&)> m_handler;
};

class DBusMessageBus final : public MessageBus {
public:
    ~DBusMessageBus() override
    {
        // The receivers have no QObject parent, so they are deleted here; QtDBus drops the signal
        // connections of a destroyed object.
        delete m_receiver;
        delete m_openReceiver;
        // Closing the descriptor releases the lock. The file itself stays and can be locked again
        // by the next run.
        if (m_lockFd >= 0)
            ::close(m_lockFd);
    }

    void sendShow(const QString& page) override
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kMember);
        signal << page;
        broadcast(signal);
    }

    void sendOpen(const QString& accountId, const QString& startupId) override
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, kOpenMember);
        signal << accountId << startupId;
        broadcast(signal);
    }

    void broadcast(const QDBusMessage& signal)
    {
        // Nothing tells the caller that a request was dropped for want of a bus.
        if (!sessionBusReachable())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        // This only queues the message and does not wait for it to be delivered.
        bus.send(signal);
        // The bus daemon answers a ping only after it has taken every earlier message from this
        // connection, so the signal has left the process before it exits. No listener is waited
        // for; the daemon itself answers at once.
        QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        // Waits at most 500 ms without running the event loop. The reply is not looked at, since
        // only its arrival matters.
        bus.call(ping, QDBus::Block, 500);
    }

    // Returns false when another process is found to hold the claim, and true otherwise, also when
    // no claim could be tried.
    bool claimSession() override
    {
        if (sessionBusReachable()) {
            QDBusConnection bus = QDBusConnection::sessionBus();
            if (bus.isConnected()) {
                // Without queueing, a name that is already taken is reported at once instead of
                // being handed over later, and without replacement no later process can take it
                // away. The bus frees the name when the owner's connection ends.
                const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
                    bus.interface()->registerService(
                        kServiceName, QDBusConnectionInterface::DontQueueService,
                        QDBusConnectionInterface::DontAllowReplacement);
                // Any valid answer is final, so the lock file is tried only when the bus could not
                // be asked.
                if (reply.isValid())
                    return reply.value() == QDBusConnectionInterface::ServiceRegistered;
                qCInfo(lcApp) << "the bus name" << kServiceName
                              << "could not be asked for:" << reply.error().message();
            }
        }
        return claimLockFile();
    }

    bool listenForShow(std::function<void(const QString&)> handler) override
    {
        if (!sessionBusReachable())
            return false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        // A second call replaces the earlier handler: deleting the old receiver ends its
        // connection, so one signal is not handled twice.
        delete m_receiver;
        m_receiver = new Receiver(std::move(handler));
        // An empty signature matches the signal whatever it carries, so a sender that left the
        // argument out, or sent another type, still opens the list.
        return bus.connect(QString(), kPath, kInterface, kMember, m_receiver,
                           SLOT(onShow(QDBusMessage)));
    }

    bool listenForOpen(std::function<void(const QString&, const QString&)> handler) override
    {
        if (!sessionBusReachable())
            return false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        delete m_openReceiver;
        m_openReceiver = new OpenReceiver(std::move(handler));
        // The signature is left open here too, and onOpen sorts out the arguments.
        return bus.connect(QString(), kPath, kInterface, kOpenMember, m_openReceiver,
                           SLOT(onOpen(QDBusMessage)));
    }

private:
    // A lock on a file of the runtime folder: the kernel lets it go when the process ends, however
    // it ends, so a crash never leaves a stale claim.
    bool claimLockFile()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // With no folder to keep the lock in, the claim is granted instead of stopping the
        // program.
        if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
            return true;
        const QByteArray path = QFile::encodeName(runtime + QStringLiteral("/live.tovali.lock"));
        // O_CLOEXEC keeps the descriptor out of programs started from here, which would otherwise
        // hold the lock after this process ended. O_NOFOLLOW makes the open fail if the name is a
        // symbolic link.
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            qCInfo(lcApp) << "the session lock" << path << "cannot be opened:" << strerror(errno);
            return true;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Read before close, which may overwrite errno. Only EWOULDBLOCK means that another
            // process has the lock; any other failure counts as a granted claim.
            const bool held = errno == EWOULDBLOCK;
            ::close(fd);
            return !held;
        }
        m_lockFd = fd; // kept open, and so locked, for the rest of the run
        return true;
    }

    Receiver* m_receiver = nullptr;
    OpenReceiver* m_openReceiver = nullptr;
    int m_lockFd = -1;
};

} // namespace

std::unique_ptr<MessageBus> createMessageBus()
{
    return std::make_unique<DBusMessageBus>();
}

} // namespace tovali

#include "DBusMessageBus.moc"
