#pragma once

#include "platform/TrayItem.h"
#include "platform/linux/TrayTypes.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QImage>
#include <QList>

#include <memory>

class OrgKdeStatusNotifierWatcherInterface;
class QDBusServiceWatcher;
class QMenu;
class QSystemTrayIcon;

namespace tovali {

class DBusMenuExporter;

// A StatusNotifierItem of Tovali's own on the session bus, registered with the tray's
// StatusNotifierWatcher and again whenever the watcher's owner changes (a tray that starts
// after Tovali, or restarts). While no watcher is on the bus, an XEmbed tray icon stands in.
// The properties, methods and signals below are what the generated adaptor serves.
class StatusNotifierTray final : public TrayItem {
    Q_OBJECT
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(tovali::DBusImageList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ noName)
    Q_PROPERTY(tovali::DBusImageList OverlayIconPixmap READ overlayIconPixmap)
    Q_PROPERTY(QString AttentionIconName READ noName)
    Q_PROPERTY(tovali::DBusImageList AttentionIconPixmap READ noImages)
    Q_PROPERTY(tovali::DBusToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

public:
    // iconName: the installed icon's name; icons: the same icon at several sizes, for trays
    // without the icon theme; iconThemePath: where the named icon is when not installed.
    StatusNotifierTray(QDBusConnection bus, QString iconName, QList<QImage> icons,
                       QString iconThemePath, QObject* parent = nullptr);
    ~StatusNotifierTray() override;

    void setFront(const TrayFront& front) override;
    TrayFront front() const override { return m_front; }
    void setIconPixmaps(const QList<QImage>& icons) override;
    void setMenu(const QList<TrayMenuItem>& items) override;
    bool isShownInTray() const override;
    QString label() const { return m_front.label; }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("tovali"); }
    // What a tray host reads out for the item.
    QString title() const { return QStringLiteral("Tovali accounts"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconThemePath() const { return m_iconThemePath; }
    // The named icon, unless the front account's icon stands in for it (hosts prefer a name).
    QString iconName() const { return m_front.icon.isEmpty() ? m_iconName : QString(); }
    DBusImageList iconPixmap() const
    {
        return m_front.icon.isEmpty() ? m_iconPixmap : m_frontPixmap;
    }
    QString noName() const { return QString(); }
    DBusImageList noImages() const { return {}; }
    DBusImageList overlayIconPixmap() const { return {}; }
    DBusToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;
    QString labelGuide() const { return QString(); }

    static QString toolTipTitle();

public slots:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    void registerWithWatcher();
    void showFallback(bool shown);
    // The fallback's icon and tool tip, from the item's.
    void updateFallback();
    // The fallback's context menu, from the item's menu.
    void updateFallbackMenu();

    QDBusConnection m_bus;
    QString m_serviceName;
    QString m_iconName;
    QString m_iconThemePath;
    QList<QImage> m_icons;
    DBusImageList m_iconPixmap;
    TrayFront m_front;
    DBusImageList m_frontPixmap;
    QDBusServiceWatcher* m_watcher = nullptr;
    OrgKdeStatusNotifierWatcherInterface* m_watcherProxy = nullptr; // the tray's watcher
    QSystemTrayIcon* m_fallback = nullptr;
    bool m_registered = false; // a watcher took the item
    DBusMenuExporter* m_menu = nullptr;
    QList<TrayMenuItem> m_menuItems;
    std::unique_ptr<QMenu> m_fallbackMenu;
};

} // namespace tovali
