/*
 * Keeps the dark or light setting in step with the desktop. The palette gives an immediate first
 * answer, then the portal's colour-scheme value replaces it, both from an asynchronous read at the
 * start and from later SettingChanged signals. Both routes unwrap the value and end in apply().
 * Without a session bus, or when both read calls fail, the palette's answer stands.
 */
#include "platform/Appearance.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SessionBus.h"
#include "portal_settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPalette>

namespace tovali {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The older Read wraps the value in two variants; ReadOne in one.
QVariant unwrap(QVariant v)
{
    // A value inside one more variant takes one round and a bare number none, so callers needn't
    // know which call or signal it came from.
    while (v.canConvert<QDBusVariant>() && v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v;
}

class PortalAppearance final : public Appearance {
    Q_OBJECT
public:
    explicit PortalAppearance(QObject* parent = nullptr) : Appearance(parent)
    {
        setDark(paletteIsDark());
        if (!sessionBusReachable())
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        m_portal = new OrgFreedesktopPortalSettingsInterface(kService, kPath, bus, this);
        // Connected before the first read, so a change made while that read is under way isn't
        // missed. The slot takes the whole message and checks the arguments itself.
        bus.connect(kService, kPath, m_portal->interface(), QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QDBusMessage)));
        read(true);
    }

private slots:
    void onSettingChanged(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        // The signal covers the portal's other settings too, so namespace and key are both
        // compared, after the size check that makes the indexing valid.
        if (args.size() >= 3 && args[0].toString() == kNamespace && args[1].toString() == kKey)
            apply(unwrap(args[2]));
    }

private:
    static bool paletteIsDark()
    {
        // Without a GUI application there is no palette to ask, and the answer is light.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        // Lightness runs from 0 to 255, so a window colour of #303030 (48) counts as dark and
        // #f0f0f0 (240) as light.
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }

    void read(bool readOne)
    {
        const QDBusPendingReply<QDBusVariant> pending =
            readOne ? m_portal->ReadOne(kNamespace, kKey) : m_portal->Read(kNamespace, kKey);
        auto* w = new QDBusPendingCallWatcher(pending, this);
        connect(w, &QDBusPendingCallWatcher::finished, this,
                [this, readOne](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    const QDBusPendingReply<QDBusVariant> reply = *w;
                    if (reply.isError()) {
                        // The retry passes false, so a second failure ends here instead of
                        // looping.
                        if (readOne)
                            read(false); // portals older than version 2
                        return;
                    }
                    apply(unwrap(reply.value().variant()));
                });
    }

    // 1 prefers dark, 2 prefers light; 0 (no preference) leaves the palette's answer.
    void apply(const QVariant& value)
    {
        // A value that is no number converts to 0 and so falls back to the palette, as an unknown
        // scheme such as 3 does.
        const uint scheme = value.toUInt();
        if (scheme == 1)
            setDark(true);
        else if (scheme == 2)
            setDark(false);
        else
            setDark(paletteIsDark());
    }

    OrgFreedesktopPortalSettingsInterface* m_portal = nullptr;
};

} // namespace

std::unique_ptr<Appearance> createAppearance(QObject* parent)
{
    return std::make_unique<PortalAppearance>(parent);
}

} // namespace tovali

#include "PortalAppearance.moc"
