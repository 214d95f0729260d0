#include "platform/Appearance.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SessionBus.h"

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
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The older Read wraps the value in two variants; ReadOne in one.
QVariant unwrap(QVariant v)
{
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
        bus.connect(kService, kPath, kSettings, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QDBusMessage)));
        read(bus, QStringLiteral("ReadOne"));
    }

private slots:
    void onSettingChanged(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        if (args.size() >= 3 && args[0].toString() == kNamespace && args[1].toString() == kKey)
            apply(unwrap(args[2]));
    }

private:
    static bool paletteIsDark()
    {
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    }

    void read(QDBusConnection bus, const QString& method)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kSettings, method);
        call << kNamespace << kKey;
        auto* w = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(w, &QDBusPendingCallWatcher::finished, this,
                [this, bus, method](QDBusPendingCallWatcher* w) {
                    w->deleteLater();
                    if (w->isError()) {
                        if (method == QLatin1String("ReadOne"))
                            read(bus, QStringLiteral("Read")); // portals older than version 2
                        return;
                    }
                    const QDBusMessage reply = w->reply();
                    if (!reply.arguments().isEmpty())
                        apply(unwrap(reply.arguments().first()));
                });
    }

    // 1 prefers dark, 2 prefers light; 0 (no preference) leaves the palette's answer.
    void apply(const QVariant& value)
    {
        const uint scheme = value.toUInt();
        if (scheme == 1)
            setDark(true);
        else if (scheme == 2)
            setDark(false);
        else
            setDark(paletteIsDark());
    }
};

} // namespace

std::unique_ptr<Appearance> createAppearance(QObject* parent)
{
    return std::make_unique<PortalAppearance>(parent);
}

} // namespace tovali

#include "PortalAppearance.moc"
