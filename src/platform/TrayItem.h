#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

namespace tovali {

// What the tray item tells about the account in front; all empty while it tells nothing.
struct TrayFront {
    // The text beside the icon, where the tray draws one.
    QString label;
    // The tool tip's line under its title.
    QString description;
    // The icon drawn in place of Tovali's own while the account is in front (its initials), at
    // several sizes; empty to keep Tovali's icon.
    QList<QImage> icon;

    bool operator==(const TrayFront&) const = default;
};

// One entry of the tray item's menu. Ids stay the same for the same entry across changes of the
// menu, so a tray host can follow an entry from one layout to the next.
struct TrayMenuItem {
    enum class Kind { Action, Separator, Radio };
    int id = 0;
    Kind kind = Kind::Action;
    // Plain text: no mnemonics.
    QString label;
    // The keys of its shortcut, modifiers first, as a tray host names them ("Control", "Alt",
    // "space", "1"); empty for none.
    QStringList shortcut;
    // For a radio entry: whether it is the chosen one.
    bool checked = false;

    bool operator==(const TrayMenuItem&) const = default;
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
    // Replaces the item's menu (opened by a right click in most trays, by any click in some).
    virtual void setMenu(const QList<TrayMenuItem>& items) { Q_UNUSED(items) }
    // Whether a tray shows the item: true once a tray host took it or an XEmbed tray is
    // running, false while neither is.
    virtual bool isShownInTray() const { return true; }

signals:
    // The user clicked the item. at is the screen point the tray gave, when it gave one.
    void activated(std::optional<QPoint> at);
    // The user chose the menu entry with this id.
    void menuTriggered(int id);
    // The tray is about to open the menu.
    void menuAboutToShow();
};

} // namespace tovali
