#include "platform/HotKeyBackend.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SessionBus.h"

#include "platform/SystemLog.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QKeySequence>
#include <QMap>

namespace tovali {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument& operator<<(QDBusArgument& arg, const PortalShortcut& s)
{
    arg.beginStructure();
    arg << s.id << s.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, PortalShortcut& s)
{
    arg.beginStructure();
    arg >> s.id >> s.properties;
    arg.endStructure();
    return arg;
}

} // namespace
} // namespace tovali

Q_DECLARE_METATYPE(tovali::PortalShortcut)

namespace tovali {

namespace {

// The shortcut text of the XDG shortcuts format ("CTRL+ALT+space"): modifiers, then the key's
// keysym name.
QString triggerText(QKeyCombination keys)
{
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    const int key = keys.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        parts << QString(QChar(key));
    else if (key >= Qt::Key_A && key <= Qt::Key_Z)
        parts << QString(QChar(key)).toLower();
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        parts << QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    else if (key == Qt::Key_Space)
        parts << QStringLiteral("space");
    else
        parts << QKeySequence(key).toString(QKeySequence::PortableText);
    return parts.join(u'+');
}

// What is asked of the portal for one identifier.
struct Wanted {
    QString trigger;
    QString description;
    bool operator==(const Wanted&) const = default;
};

class PortalHotKeyBackend final : public HotKeyBackend {
    Q_OBJECT
public:
    explicit PortalHotKeyBackend(QDBusConnection bus) : m_bus(bus)
    {
        qDBusRegisterMetaType<PortalShortcut>();
        qDBusRegisterMetaType<QList<PortalShortcut>>();
        // The portal may start after Tovali (or restart); a session is made whenever it appears.
        m_watcher = new QDBusServiceWatcher(kService, m_bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) {
                    // A new portal knows nothing of the old one's session, bindings or requests.
                    m_owner = owner;
                    m_session.clear();
                    forgetSessionRequest();
                    m_sessionRefused = false;
                    m_bound.clear();
                    forgetBindRequest();
                    if (!owner.isEmpty())
                        start();
                });
        // Matched by path and interface, with a slot that takes the whole message (so it matches
        // however the argument types are registered); the sender is checked in the slot.
        m_bus.connect(QString(), kPath, kInterface, QStringLiteral("Activated"), this,
                      SLOT(onActivated(QDBusMessage)));
        start();
    }

    // Taken as pending: bound once the portal is there and has answered any earlier request
    // (it may be asking the user); a refusal is reported through refused().
    bool grab(quint32 id, QKeyCombination keys, const QString& description) override
    {
        m_shortcuts.insert(id, {triggerText(keys), description});
        scheduleBind();
        tellIfUnavailable();
        return true;
    }

    void release(quint32 id) override
    {
        if (m_shortcuts.remove(id))
            scheduleBind();
    }

private slots:
    void onActivated(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        if (args.size() < 2)
            return;
        const QString session = args.at(0).value<QDBusObjectPath>().path();
        // Only the portal's own signals count: any client on the bus could send one.
        if (m_owner.isEmpty() || message.service() != m_owner || session != m_session)
            return;
        bool ok = false;
        const quint32 id = args.at(1).toString().toUInt(&ok);
        // The portal's timestamp is no X server time, so none is passed on.
        if (ok && m_shortcuts.contains(id))
            emit pressed(id, 0);
    }

    void onBindResponse(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        if (m_bindRequest.isEmpty() || message.path() != m_bindRequest || args.isEmpty())
            return;
        bindAnswered(args.at(0).toUInt());
    }

    void onResponse(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        if (!m_creating || message.path() != m_sessionRequest || args.size() < 2)
            return;
        forgetSessionRequest();
        const uint response = args.at(0).toUInt();
        if (response != 0) {
            sessionRefused(response == 1 ? QStringLiteral("the user cancelled it")
                                         : QStringLiteral("the portal answered %1").arg(response));
            return;
        }
        const QVariantMap results = qdbus_cast<QVariantMap>(args.at(1));
        m_session = results.value(QStringLiteral("session_handle")).toString();
        if (m_session.isEmpty())
            sessionRefused(QStringLiteral("the portal named no session"));
        else
            bind();
    }

private:
    // The path a request gets, known before the call so its answer cannot be missed.
    // Once per run, when shortcuts are wanted and the portal said no.
    void tellIfUnavailable()
    {
        if (m_told || !m_answered || m_available || m_shortcuts.isEmpty())
            return;
        m_told = true;
        SystemLog::write(QStringLiteral(
            "global hot keys are not available in this session (no desktop portal "
            "offers them); bind a desktop shortcut to the command “tovali --show switcher” "
            "to open the switcher"));
    }

    QString requestPath(const QString& token) const
    {
        QString sender = m_bus.baseService().mid(1);
        sender.replace(u'.', u'_');
        return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    }

    QString nextToken() { return QStringLiteral("tovali%1").arg(++m_tokens); }

    // Asks, without waiting, whether the portal offers global shortcuts; makes a session if so.
    void start()
    {
        if (m_creating || !m_session.isEmpty())
            return;
        QDBusMessage get = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        get << kInterface << QStringLiteral("version");
        auto* call = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            m_available = !w->isError();
            m_answered = true;
            if (m_available)
                m_owner = w->reply().service();
            if (m_available)
                createSession();
            else
                tellIfUnavailable();
        });
    }

    void createSession()
    {
        if (m_creating || !m_session.isEmpty())
            return;
        const QString token = nextToken();
        m_sessionRequest = requestPath(token);
        m_bus.connect(kService, m_sessionRequest, kRequest, QStringLiteral("Response"), this,
                      SLOT(onResponse(QDBusMessage)));
        m_creating = true;
        m_sessionRefused = false;
        QDBusMessage create = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                             QStringLiteral("CreateSession"));
        create << QVariantMap{{QStringLiteral("handle_token"), token},
                              {QStringLiteral("session_handle_token"), QStringLiteral("tovali")}};
        // A call the portal rejects outright never gets a Response.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(create), this);
        const QString request = m_sessionRequest;
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, request](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    if (w->isError() && m_creating && m_sessionRequest == request) {
                        forgetSessionRequest();
                        sessionRefused(w->error().message());
                    }
                });
    }

    void forgetSessionRequest()
    {
        if (!m_sessionRequest.isEmpty())
            m_bus.disconnect(kService, m_sessionRequest, kRequest, QStringLiteral("Response"), this,
                             SLOT(onResponse(QDBusMessage)));
        m_sessionRequest.clear();
        m_creating = false;
    }

    // Without a session nothing can be bound: every combination asked for so far, and any asked
    // for later, is refused, until a portal (a new one, or this one restarted) makes a session.
    void sessionRefused(const QString& reason)
    {
        m_sessionRefused = true;
        SystemLog::write(
            QStringLiteral("the desktop portal made no session for global hot keys (%1)")
                .arg(reason));
        refuseAll();
    }

    void refuseAll()
    {
        const QList<quint32> ids = m_shortcuts.keys();
        m_shortcuts.clear();
        for (quint32 id : ids)
            emit refused(id);
    }

    void scheduleBind()
    {
        if (m_bindScheduled)
            return;
        m_bindScheduled = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bindScheduled = false;
                if (!m_session.isEmpty())
                    bind();
                else if (m_sessionRefused)
                    refuseAll();
            },
            Qt::QueuedConnection);
    }

    // The portal's answer to the BindShortcuts request: 0 bound, 1 the user cancelled, 2 refused
    // otherwise.
    void bindAnswered(uint response)
    {
        const QMap<quint32, Wanted> asked = m_asked;
        forgetBindRequest();
        if (response == 0) {
            m_bound = asked;
        } else {
            // Only what this request added or changed was refused; what an earlier request
            // bound stays bound.
            for (auto it = asked.cbegin(); it != asked.cend(); ++it) {
                if (m_shortcuts.value(it.key()) == it.value() &&
                    m_bound.value(it.key()) != it.value()) {
                    m_shortcuts.remove(it.key());
                    emit refused(it.key());
                }
            }
        }
        if (m_changedWhileAsking) {
            m_changedWhileAsking = false;
            scheduleBind();
        }
    }

    void forgetBindRequest()
    {
        if (!m_bindRequest.isEmpty())
            m_bus.disconnect(kService, m_bindRequest, kRequest, QStringLiteral("Response"), this,
                             SLOT(onBindResponse(QDBusMessage)));
        m_bindRequest.clear();
        m_asked.clear();
    }

    // Sends the whole set, unless a request is still unanswered: the portal may be showing the
    // user a dialog for it, and a second request would pile another on top.
    void bind()
    {
        if (!m_bindRequest.isEmpty()) {
            m_changedWhileAsking = true;
            return;
        }
        if (m_shortcuts == m_bound)
            return;
        QList<PortalShortcut> shortcuts;
        for (auto it = m_shortcuts.cbegin(); it != m_shortcuts.cend(); ++it) {
            shortcuts.append({QString::number(it.key()),
                              {{QStringLiteral("description"), it->description},
                               {QStringLiteral("preferred_trigger"), it->trigger}}});
        }
        const QString token = nextToken();
        m_bindRequest = requestPath(token);
        m_asked = m_shortcuts;
        m_bus.connect(kService, m_bindRequest, kRequest, QStringLiteral("Response"), this,
                      SLOT(onBindResponse(QDBusMessage)));
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                           QStringLiteral("BindShortcuts"));
        call << QVariant::fromValue(QDBusObjectPath(m_session)) << QVariant::fromValue(shortcuts)
             << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
        // A call the portal rejects outright never gets a Response: that is a refusal too.
        auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
        const QString request = m_bindRequest;
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, request](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    if (w->isError() && m_bindRequest == request)
                        bindAnswered(2);
                });
    }

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    QMap<quint32, Wanted> m_shortcuts; // bound or pending
    QMap<quint32, Wanted> m_bound;     // what the portal has confirmed
    QMap<quint32, Wanted> m_asked;     // what the unanswered request asks for
    QString m_bindRequest;             // the unanswered BindShortcuts request's path, or empty
    bool m_changedWhileAsking = false;
    QString m_session;
    QString m_owner; // the portal's unique name on the bus
    bool m_available = false;
    bool m_answered = false;
    bool m_creating = false;
    QString m_sessionRequest;      // the unanswered CreateSession request's path, or empty
    bool m_sessionRefused = false; // the portal would not make a session
    bool m_told = false;
    bool m_bindScheduled = false;
    int m_tokens = 0;
};

} // namespace

std::unique_ptr<HotKeyBackend> createPortalHotKeyBackend()
{
    if (!sessionBusReachable())
        return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return nullptr;
    return std::make_unique<PortalHotKeyBackend>(bus);
}

bool isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland");
}

void preferXwayland(const QStringList& arguments)
{
    if (!isWaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform") ||
            argument.startsWith(QLatin1String("-platform=")))
            return;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
}

std::unique_ptr<HotKeyBackend> createHotKeyBackend()
{
    // Under Wayland, X11 grabs only see keys while an Xwayland window has focus, so Tovali's own
    // windows being on Xwayland changes nothing here.
    if (!isWaylandSession()) {
        if (auto x11 = createX11HotKeyBackend())
            return x11;
    }
    return createPortalHotKeyBackend();
}

} // namespace tovali

#include "PortalHotKeyBackend.moc"
