/*
 * Converts the tray's structs to and from D-Bus wire form and registers them with QtDBus. Each
 * type has a writer and a reader that must visit the same fields in the same order, because D-Bus
 * structures carry no field names. The beginStructure() and endStructure() pair makes the fields
 * one nested value instead of loose arguments. registerTrayTypes() has to run before QtDBus can
 * carry these types.
 */
#include "platform/linux/TrayTypes.h"

#include <QDBusMetaType>

namespace tovali {

// Goes out as (iiay): two 32-bit integers, then the pixels as one byte array.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusImage& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusImage& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.data;
    argument.endStructure();
    return argument;
}

// Goes out as (sa(iiay)ss); the images in the middle use the DBusImage operator above, one call
// per image.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusToolTip& tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.images << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusToolTip& tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.images >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

// Goes out as (ia{sv}av). Children travel as variants because a D-Bus signature cannot refer to
// itself, so a menu of any depth keeps this one signature.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayout& layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    // The element type is named up front so that an entry without children still writes a valid
    // empty array, av.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const QDBusVariant& child : layout.children)
        argument << child;
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayout& layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    // The loop below appends, so entries left in a reused layout would otherwise stay in front of
    // the new ones.
    layout.children.clear();
    argument.beginArray();
    // Inside beginArray(), atEnd() refers to the array, not the whole message: two children give
    // two passes, an empty array none.
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        layout.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

// Goes out as (ia{sv}), a layout's first two fields without the children.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

// Goes out as (ias): property names only, with no values.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument << keys.id << keys.names;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.names;
    argument.endStructure();
    return argument;
}

// Goes out as (isvu); the variant lets each kind of event carry its own type of data.
QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// A struct and the list of it are separate meta types, so each is registered by itself.
// DBusMenuLayout has no list here, since its children are variants.
void registerTrayTypes()
{
    qDBusRegisterMetaType<DBusImage>();
    qDBusRegisterMetaType<DBusImageList>();
    qDBusRegisterMetaType<DBusToolTip>();
    qDBusRegisterMetaType<DBusMenuLayout>();
    qDBusRegisterMetaType<DBusMenuItem>();
    qDBusRegisterMetaType<DBusMenuItemList>();
    // Signals are relayed, and calls served, by their parameters' type names, which name the
    // lists by their aliases.
    qRegisterMetaType<DBusMenuItemList>("tovali::DBusMenuItemList");
    qRegisterMetaType<DBusMenuItemKeysList>("tovali::DBusMenuItemKeysList");
    qRegisterMetaType<DBusMenuEventList>("tovali::DBusMenuEventList");
    qDBusRegisterMetaType<DBusMenuItemKeys>();
    qDBusRegisterMetaType<DBusMenuItemKeysList>();
    qDBusRegisterMetaType<DBusMenuEvent>();
    qDBusRegisterMetaType<DBusMenuEventList>();
    // A shortcut is a list of key combinations, each a list of key names.
    qDBusRegisterMetaType<QList<QStringList>>();
}

} // namespace tovali
