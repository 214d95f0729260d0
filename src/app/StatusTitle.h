#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace tovali {

class Launcher;
class ProfileStore;
class Settings;
class TrayItem;

// What the tray item says about the account in front: its name beside the icon (shortened),
// "<name> is in front" under the tool tip's title and its initials drawn as the icon itself.
// Shown while "Account name in system tray" is on and the account last brought to the front
// still runs; nothing otherwise.
class StatusTitle : public QObject {
    Q_OBJECT
public:
    // Everything given must outlive the title.
    StatusTitle(TrayItem& tray, const ProfileStore& store, const Launcher& launcher,
                const Settings& settings, QObject* parent = nullptr);

    // Subscribes to everything the title is made of; each change is taken up on a later turn of
    // the event loop, when every value it brings is in. Also shows the title for the values of
    // now, on the next turn.
    void start();
    // Works the title out again and touches the item only when the name shown changes. Returns
    // whether it did.
    bool update();

    // Tovali's own symbolic icon at the sizes trays ask for, for trays without the icon theme,
    // in the ink of the desktop's scheme (trays tint only the named icon to their panel's
    // colour).
    static QList<QImage> plainIcons(bool dark);

    // The account name shown, before shortening; absent while none is.
    std::optional<QString> shownName() const { return m_shown; }

signals:
    // The item's label changed width.
    void labelChanged();

private:
    void apply();

    TrayItem& m_tray;
    const ProfileStore& m_store;
    const Launcher& m_launcher;
    const Settings& m_settings;
    std::optional<QString> m_shown;
    std::optional<QString> m_initials;
};

} // namespace tovali
