#pragma once

#include "platform/TrayItem.h"
#include "platform/linux/TrayTypes.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>

namespace tovali {

// The tray item's menu served over com.canonical.dbusmenu, the interface tray hosts read a
// StatusNotifierItem's menu through. The menu is flat: entries are the root's children. A change
// of entries or labels is announced as a new layout; a change of which radio entry is checked
// alone, as changed properties. The properties, methods and signals are what the generated
// adaptor serves.
class DBusMenuExporter final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    // Serves the menu at path on the bus (nothing is served on a bus that is not connected).
    DBusMenuExporter(QDBusConnection bus, QString path, QObject* parent = nullptr);
    ~DBusMenuExporter() override;

    void setItems(const QList<TrayMenuItem>& items);
    QList<TrayMenuItem> items() const { return m_items; }
    QString path() const { return m_path; }
    uint revision() const { return m_revision; }

    // A label as the interface reads it: an underscore marks a mnemonic, two stand for one.
    static QString escapedLabel(const QString& label);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public slots:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   tovali::DBusMenuLayout& layout);
    tovali::DBusMenuItemList GetGroupProperties(const QList<int>& ids,
                                                const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(tovali::DBusMenuEventList events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

signals:
    void ItemsPropertiesUpdated(tovali::DBusMenuItemList updatedProps,
                                tovali::DBusMenuItemKeysList removedProps);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

    // The user chose the entry (delivered after the host's call has been answered).
    void triggered(int id);
    // A host is about to open the menu.
    void aboutToShow();

private:
    bool knows(int id) const;
    QVariantMap properties(int id, const QStringList& names) const;
    // Handles one event; false for an id of no entry.
    bool handle(int id, const QString& eventId);

    QDBusConnection m_bus;
    QString m_path;
    QList<TrayMenuItem> m_items;
    uint m_revision = 1;
};

} // namespace tovali
