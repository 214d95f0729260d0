/*
 * Answers a tray host's D-Bus calls from one stored, flat list of entries and announces changes to
 * it. Setting a new list compares it with the old one to pick the signal: a new layout revision,
 * or just the check marks that moved. The read calls build their replies from the stored list each
 * time, through a shared id lookup and property builder. Single and grouped events go through one
 * handler, which turns clicks on entries and openings of the root into the exporter's own signals.
 */
#include "platform/linux/DBusMenuExporter.h"

#include "dbusmenu_adaptor.h"

#include <QDBusMessage>

#include <algorithm>
#include <utility>

namespace tovali {

namespace {

// The root entry, parent of every other.
constexpr int kRoot = 0;

// A plain action gets neither type nor toggle-type, which the interface reads as a standard entry
// that cannot be checked.
QVariantMap itemProperties(const TrayMenuItem& item)
{
    QVariantMap p;
    if (item.kind == TrayMenuItem::Kind::Separator) {
        p.insert(QStringLiteral("type"), QStringLiteral("separator"));
        return p;
    }
    p.insert(QStringLiteral("label"), DBusMenuExporter::escapedLabel(item.label));
    // The interface expects a list of key presses, each itself a list of keys, so the single
    // combination is wrapped once more: {{"Control", "1"}}.
    if (!item.shortcut.isEmpty())
        p.insert(QStringLiteral("shortcut"),
                 QVariant::fromValue(QList<QStringList>{item.shortcut}));
    if (item.kind == TrayMenuItem::Kind::Radio) {
        p.insert(QStringLiteral("toggle-type"), QStringLiteral("radio"));
        p.insert(QStringLiteral("toggle-state"), item.checked ? 1 : 0);
    }
    return p;
}

QVariantMap filtered(QVariantMap properties, const QStringList& names)
{
    // An empty list of names asks for all properties, not for none.
    if (names.isEmpty())
        return properties;
    for (auto it = properties.begin(); it != properties.end();) {
        if (names.contains(it.key()))
            ++it;
        else
            it = properties.erase(it);
    }
    return properties;
}

// The same entries but for which radio entry is checked.
bool sameButChecks(const QList<TrayMenuItem>& a, const QList<TrayMenuItem>& b)
{
    // Lists of different lengths compare unequal here, which is what lets setItems index the old
    // list with positions of the new one.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](TrayMenuItem x, const TrayMenuItem& y) {
                          // x is a copy, so levelling its check mark leaves the stored list
                          // untouched.
                          x.checked = y.checked;
                          return x == y;
                      });
}

} // namespace

DBusMenuExporter::DBusMenuExporter(QDBusConnection bus, QString path, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_path(std::move(path))
{
    registerTrayTypes();
    // The adaptor is a child of this object, which owns it and through which QtDBus finds it when
    // the object is registered.
    new DBusMenuAdaptor(this);
    if (m_bus.isConnected())
        m_bus.registerObject(m_path, this);
}

DBusMenuExporter::~DBusMenuExporter()
{
    if (m_bus.isConnected())
        m_bus.unregisterObject(m_path);
}

QString DBusMenuExporter::escapedLabel(const QString& label)
{
    QString escaped = label;
    // "my_work" becomes "my__work", which the host draws with one underscore.
    return escaped.replace(u'_', QStringLiteral("__"));
}

void DBusMenuExporter::setItems(const QList<TrayMenuItem>& items)
{
    if (items == m_items)
        return;
    // The new list is in place before any signal goes out, so whoever reads the menu in response
    // sees the new entries.
    const QList<TrayMenuItem> before = std::exchange(m_items, items);
    if (!sameButChecks(before, items)) {
        // Raised before the signal, so the number announced is the one GetLayout returns. The
        // first non-empty menu is announced as revision 2.
        ++m_revision;
        emit LayoutUpdated(m_revision, kRoot);
        return;
    }
    // Moving the choice from entry 3 to entry 4 sends two items: 3 with toggle-state 0 and 4 with
    // toggle-state 1. The revision stays as it is.
    DBusMenuItemList updated;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].checked != before[i].checked)
            updated.append(
                {items[i].id, {{QStringLiteral("toggle-state"), items[i].checked ? 1 : 0}}});
    }
    emit ItemsPropertiesUpdated(updated, {});
}

bool DBusMenuExporter::knows(int id) const
{
    // The root is known even while the menu is empty. It is matched before the entries, so an
    // entry needs an id other than 0.
    return id == kRoot || std::any_of(m_items.cbegin(), m_items.cend(),
                                      [id](const TrayMenuItem& item) { return item.id == id; });
}

QVariantMap DBusMenuExporter::properties(int id, const QStringList& names) const
{
    if (id == kRoot)
        return filtered({{QStringLiteral("children-display"), QStringLiteral("submenu")}}, names);
    for (const TrayMenuItem& item : m_items) {
        if (item.id == id)
            return filtered(itemProperties(item), names);
    }
    return {};
}

uint DBusMenuExporter::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                 DBusMenuLayout& layout)
{
    if (!knows(parentId)) {
        // Once an error reply is sent, QtDBus ignores the slot's return value and output
        // arguments.
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu entry %1").arg(parentId));
        return 0;
    }
    layout = {parentId, properties(parentId, propertyNames), {}};
    // Only the root has children; a depth of 0 asks for the entry alone.
    if (parentId == kRoot && recursionDepth != 0) {
        for (const TrayMenuItem& item : m_items) {
            const DBusMenuLayout child{item.id, properties(item.id, propertyNames), {}};
            // Children travel as variants because a D-Bus signature cannot describe a structure
            // that contains itself.
            layout.children.append(QDBusVariant(QVariant::fromValue(child)));
        }
    }
    return m_revision;
}

DBusMenuItemList DBusMenuExporter::GetGroupProperties(const QList<int>& ids,
                                                      const QStringList& propertyNames)
{
    DBusMenuItemList list;
    // Unknown ids are left out of the reply without an error.
    for (int id : ids) {
        if (knows(id))
            list.append({id, properties(id, propertyNames)});
    }
    return list;
}

QDBusVariant DBusMenuExporter::GetProperty(int id, const QString& name)
{
    // An unknown id yields an empty map, so it ends in the same error as a property the entry
    // lacks.
    const QVariantMap p = properties(id, {name});
    if (!p.contains(name)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no property %1").arg(name));
        return QDBusVariant(QString());
    }
    return QDBusVariant(p.value(name));
}

bool DBusMenuExporter::handle(int id, const QString& eventId)
{
    if (!knows(id))
        return false;
    if (eventId == u"clicked" && id != kRoot) {
        // After the host's call is answered: an entry may end Tovali.
        QMetaObject::invokeMethod(
            this, [this, id] { emit triggered(id); }, Qt::QueuedConnection);
    } else if (eventId == u"opened" && id == kRoot) {
        emit aboutToShow();
    }
    // Other events on a known id, a click on the root included, are accepted without effect.
    return true;
}

void DBusMenuExporter::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    if (!handle(id, eventId))
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu entry %1").arg(id));
}

QList<int> DBusMenuExporter::EventGroup(DBusMenuEventList events)
{
    QList<int> errors;
    for (const DBusMenuEvent& event : events) {
        if (!handle(event.id, event.eventId))
            errors.append(event.id);
    }
    // An error is sent only if no id was known: with 3 known and 9 not, events for both return
    // {9}, while an event for 9 alone fails.
    if (!events.isEmpty() && errors.size() == events.size())
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such menu entries"));
    return errors;
}

bool DBusMenuExporter::AboutToShow(int id)
{
    if (!knows(id)) {
        sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no menu entry %1").arg(id));
        return false;
    }
    if (id == kRoot)
        emit aboutToShow();
    // The layout is always current: every change is announced as it happens.
    return false;
}

QList<int> DBusMenuExporter::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    for (int id : ids) {
        if (!knows(id))
            idErrors.append(id);
        else if (id == kRoot)
            emit aboutToShow();
    }
    // No entry is reported as needing a fresh layout, for the same reason as in AboutToShow;
    // unknown ids go back through idErrors.
    return {};
}

} // namespace tovali
