#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>

namespace tovali {

// Tovali's one permanent presence on screen: an icon in the system tray that opens the panel,
// with a text beside it where the tray draws one.
class TrayItem : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The text beside the icon; empty for none. Trays that draw no text show it in the tool tip.
    virtual void setLabel(const QString& label) = 0;
    virtual QString label() const = 0;

signals:
    // The user clicked the item. at is the screen point the tray gave, when it gave one.
    void activated(std::optional<QPoint> at);
};

} // namespace tovali
