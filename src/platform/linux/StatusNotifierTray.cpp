/*
 * Offers a tray icon on the session bus as a StatusNotifierItem and falls back to a
 * QSystemTrayIcon while no watcher has accepted it. The constructor exports the item and its menu,
 * then asks the watcher to take it; the reply, and later changes of the watcher's owner, switch
 * between the two through m_registered and showFallback(). Icons, front state and menu entries are
 * kept in members, so a fallback created late can be built from them. Clicks and menu picks leave
 * through the same signals whichever side they came from.
 */
#include "platform/linux/StatusNotifierTray.h"

#include "platform/LogCategories.h"
#include "platform/linux/DBusMenuExporter.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/SessionBus.h"
#include "statusnotifieritem_adaptor.h"
#include "statusnotifierwatcher.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QtEndian>

#include <utility>

namespace tovali {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuPath = QStringLiteral("/MenuBar");

// A shortcut as a host names its keys ("Control", "Alt", "space"), as Qt writes it.
QKeySequence keySequence(const QStringList& keys)
{
    // {"Control", "Alt", "space"} becomes "Ctrl+Alt+Space"; a key without a special spelling
    // passes through unchanged, and an empty list gives an empty sequence.
    QStringList words;
    for (const QString& key : keys) {
        if (key == u"Control")
            words.append(QStringLiteral("Ctrl"));
        else if (key == u"space")
            words.append(QStringLiteral("Space"));
        else
            words.append(key);
    }
    return QKeySequence(words.join(u'+'));
}

// Packs the picture row by row, four bytes per pixel in the order A, R, G, B on any machine: a 22
// by 22 icon gives 22 * 22 * 4 = 1936 bytes.
DBusImage toDBusImage(const QImage& source)
{
    // Fixes the layout at one 32-bit value per pixel, which the buffer size and the quint32 reads
    // below rely on. A null image stays null, 0 by 0, so the loops write nothing.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    DBusImage out{image.width(), image.height(), {}};
    out.data.resize(qsizetype(image.width()) * image.height() * 4);
    auto* target = reinterpret_cast<quint32*>(out.data.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            *target++ = qToBigEndian(line[x]); // ARGB in network byte order
    }
    return out;
}

} // namespace

StatusNotifierTray::StatusNotifierTray(QDBusConnection bus, QString iconName, QList<QImage> icons,
                                       QString iconThemePath, QObject* parent)
    : TrayItem(parent), m_bus(bus), m_iconName(std::move(iconName)),
      m_iconThemePath(std::move(iconThemePath)), m_icons(std::move(icons))
{
    registerTrayTypes();
    for (const QImage& icon : m_icons)
        m_iconPixmap.append(toDBusImage(icon));

    // One name per process, as tray hosts expect of a StatusNotifierItem.
    m_serviceName =
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(QCoreApplication::applicationPid());
    // The parent owns the adaptor, so no pointer is kept. registerObject() exports an object's
    // adaptors by default, which is how the item's interface gets onto the bus.
    new StatusNotifierItemAdaptor(this);
    m_menu = new DBusMenuExporter(m_bus, kMenuPath, this);
    connect(m_menu, &DBusMenuExporter::triggered, this, &TrayItem::menuTriggered);
    connect(m_menu, &DBusMenuExporter::aboutToShow, this, &TrayItem::menuAboutToShow);
    if (m_bus.isConnected()) {
        // The object is exported before the name is claimed, so a host that sees the name appear
        // already finds the item at its path.
        m_bus.registerObject(kItemPath, this);
        m_bus.registerService(m_serviceName);
        m_watcherProxy =
            new OrgKdeStatusNotifierWatcherInterface(kWatcher, kWatcherPath, m_bus, this);
        m_watcher = new QDBusServiceWatcher(kWatcher, m_bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& owner) {
                    // An empty new owner means the watcher left the bus. Any other owner is a
                    // watcher that has yet to be told of the item, even when it directly replaces
                    // another.
                    if (owner.isEmpty()) {
                        m_registered = false;
                        showFallback(true);
                    } else {
                        registerWithWatcher();
                    }
                });
    }
    // The service watcher reports only later changes, so a watcher that is already running has to
    // be looked for here. The connection is tested first because interface() is null without one.
    if (m_bus.isConnected() && m_bus.interface()->isServiceRegistered(kWatcher))
        registerWithWatcher();
    else
        showFallback(true);
}

StatusNotifierTray::~StatusNotifierTray()
{
    // The menu is destroyed with the members, while the icon, a child object, goes later in
    // QObject's destructor; detaching the menu first keeps the icon from referring to a dead one.
    if (m_fallback)
        m_fallback->setContextMenu(nullptr);
    if (m_bus.isConnected()) {
        m_bus.unregisterService(m_serviceName);
        m_bus.unregisterObject(kItemPath);
    }
}

QString StatusNotifierTray::toolTipTitle()
{
    return QStringLiteral("Tovali · Ctrl+Alt+Space to switch");
}

DBusToolTip StatusNotifierTray::toolTip() const
{
    return DBusToolTip{QString(), {}, toolTipTitle(), m_front.description};
}

void StatusNotifierTray::setFront(const TrayFront& front)
{
    // The new state is stored before any signal goes out, so a host that reads back on a signal
    // gets the new values; the old state decides which signals are needed.
    const TrayFront before = std::exchange(m_front, front);
    if (front.icon != before.icon) {
        m_frontPixmap.clear();
        for (const QImage& image : front.icon)
            m_frontPixmap.append(toDBusImage(image));
    }
    if (m_fallback)
        updateFallback();
    if (front.label != before.label)
        emit XAyatanaNewLabel(front.label, labelGuide());
    if (front.description != before.description)
        emit NewToolTip();
    if (front.icon != before.icon)
        emit NewIcon();
}

void StatusNotifierTray::setIconPixmaps(const QList<QImage>& icons)
{
    if (icons == m_icons)
        return;
    m_icons = icons;
    m_iconPixmap.clear();
    for (const QImage& icon : m_icons)
        m_iconPixmap.append(toDBusImage(icon));
    if (m_fallback)
        updateFallback();
    emit NewIcon();
}

bool StatusNotifierTray::isShownInTray() const
{
    // The fallback counts only when the desktop has a system tray to hold it.
    return m_registered || (m_fallback && QSystemTrayIcon::isSystemTrayAvailable());
}

QDBusObjectPath StatusNotifierTray::menu() const
{
    return QDBusObjectPath(kMenuPath);
}

void StatusNotifierTray::setMenu(const QList<TrayMenuItem>& items)
{
    if (items == m_menuItems)
        return;
    m_menuItems = items;
    m_menu->setItems(items);
    if (m_fallback)
        updateFallbackMenu();
}

void StatusNotifierTray::updateFallbackMenu()
{
    // Created once and then refilled, so the icon keeps one menu and aboutToShow is connected
    // once. m_fallback must already exist, as both callers ensure.
    if (!m_fallbackMenu) {
        m_fallbackMenu = std::make_unique<QMenu>();
        connect(m_fallbackMenu.get(), &QMenu::aboutToShow, this, &TrayItem::menuAboutToShow);
        m_fallback->setContextMenu(m_fallbackMenu.get());
    }
    // clear() deletes the actions the menu owns, and their connections go with them.
    m_fallbackMenu->clear();
    for (const TrayMenuItem& item : m_menuItems) {
        if (item.kind == TrayMenuItem::Kind::Separator) {
            m_fallbackMenu->addSeparator();
            continue;
        }
        // An ampersand marks a mnemonic in a QMenu; two stand for one.
        QAction* action = m_fallbackMenu->addAction(QString(item.label).replace(u'&', "&&"));
        if (!item.shortcut.isEmpty()) {
            // Shown as a hint only: the desktop-wide hot keys do the work.
            action->setShortcut(keySequence(item.shortcut));
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        if (item.kind == TrayMenuItem::Kind::Radio) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        // Copied, because item refers into m_menuItems, which a later setMenu() replaces.
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] {
            // After the menu has closed: an entry may end Tovali.
            QMetaObject::invokeMethod(
                this, [this, id] { emit menuTriggered(id); }, Qt::QueuedConnection);
        });
    }
}

void StatusNotifierTray::updateFallback()
{
    QIcon icon;
    // A front icon takes the place of the standing one, and an empty one brings m_icons back. Each
    // image is added separately, so QIcon can choose among the sizes.
    for (const QImage& image : m_front.icon.isEmpty() ? m_icons : m_front.icon)
        icon.addPixmap(QPixmap::fromImage(image));
    m_fallback->setIcon(icon);
    m_fallback->setToolTip(m_front.description.isEmpty()
                               ? toolTipTitle()
                               : toolTipTitle() + u'\n' + m_front.description);
}

void StatusNotifierTray::registerWithWatcher()
{
    // The call does not block: m_registered and the fallback stay as they are until the reply
    // arrives.
    auto* pending = new QDBusPendingCallWatcher(
        m_watcherProxy->RegisterStatusNotifierItem(m_serviceName), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) {
            qCInfo(lcApp) << "the tray did not take the item:" << w->error().message();
            m_registered = false;
            showFallback(true);
            return;
        }
        m_registered = true;
        showFallback(false);
    });
}

void StatusNotifierTray::showFallback(bool shown)
{
    // Hiding keeps the icon and its menu; the setters go on updating them, so they can be shown
    // again without a rebuild.
    if (!shown) {
        if (m_fallback)
            m_fallback->hide();
        return;
    }
    if (!m_fallback) {
        // Set before the two updates, which dereference it and fill it from the stored state
        // before it is shown.
        m_fallback = new QSystemTrayIcon(this);
        updateFallback();
        updateFallbackMenu();
        connect(m_fallback, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Only a plain click opens; it brings no position, hence nullopt. Qt shows the
                    // context menu by itself.
                    if (reason == QSystemTrayIcon::Trigger)
                        emit activated(std::nullopt);
                });
    }
    m_fallback->show();
}

void StatusNotifierTray::Activate(int x, int y)
{
    emit activated(QPoint(x, y));
}

void StatusNotifierTray::SecondaryActivate(int x, int y)
{
    // A middle click means the same as a click: there is one thing to open.
    emit activated(QPoint(x, y));
}

void StatusNotifierTray::ContextMenu(int x, int y)
{
    // No separate menu: the panel holds every action.
    emit activated(QPoint(x, y));
}

void StatusNotifierTray::Scroll(int, const QString&) {}

std::unique_ptr<TrayItem> createTrayItem(const QString& iconName, const QList<QImage>& icons,
                                         const QString& iconThemePath)
{
    // No connection is opened here under the name "no-bus", so that object reports itself as not
    // connected and the constructor goes straight to the fallback.
    QDBusConnection bus = sessionBusReachable() ? QDBusConnection::sessionBus()
                                                : QDBusConnection(QStringLiteral("no-bus"));
    return std::make_unique<StatusNotifierTray>(bus, iconName, icons, iconThemePath);
}

} // namespace tovali
