#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>

namespace tovali {

// An icon image as tray hosts read it: ARGB32 in network byte order.
struct DBusImage {
    int width = 0;
    int height = 0;
    QByteArray data;
};
using DBusImageList = QList<DBusImage>;

// The item's tool tip: an icon (by name or images), a title and a description.
struct DBusToolTip {
    QString iconName;
    DBusImageList images;
    QString title;
    QString description;
};

QDBusArgument& operator<<(QDBusArgument& argument, const DBusImage& image);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusImage& image);
QDBusArgument& operator<<(QDBusArgument& argument, const DBusToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusToolTip& tip);

// Makes the types known to QtDBus; safe to call more than once.
void registerTrayTypes();

} // namespace tovali

Q_DECLARE_METATYPE(tovali::DBusImage)
Q_DECLARE_METATYPE(tovali::DBusToolTip)
