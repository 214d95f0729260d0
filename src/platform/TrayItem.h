#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>

namespace tovali {

// What the tray item tells about the account in front; all empty while it tells nothing.
struct TrayFront {
    // The text beside the icon, where the tray draws one.
    QString label;
    // The tool tip's line under its title.
    QString description;
    // A badge drawn over the icon, at the sizes of the icon (transparent but for the badge).
    QList<QImage> overlay;

    bool operator==(const TrayFront&) const = default;
};

// Tovali's one permanent presence on screen: an icon in the system tray that opens the panel,
// with a text beside it where the tray draws one.
class TrayItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Replaces what the item tells about the account in front; each part that changed is
    // announced to the tray once.
    virtual void setFront(const TrayFront& front) = 0;
    virtual TrayFront front() const = 0;
    // Replaces the icon drawn for trays without the icon theme (the named icon stays).
    virtual void setIconPixmaps(const QList<QImage>& icons) = 0;

signals:
    // The user clicked the item. at is the screen point the tray gave, when it gave one.
    void activated(std::optional<QPoint> at);
};

} // namespace tovali
