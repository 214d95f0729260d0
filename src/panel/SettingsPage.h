#pragma once

#include "core/AppKind.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

namespace tovali {

class ActionRow;
class Card;
class MonoToggle;
class PanelText;
class PanelView;
class ToggleRow;

// The settings: session sharing, the name in the tray, open at login, updating, the two global
// shortcuts, restarting or quitting every window of an app, and quitting Tovali.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(PanelView& view, QWidget* parent = nullptr);

    // Parts, for tests and the gallery.
    MonoToggle* shareToggle() const;
    MonoToggle* trayNameToggle() const;
    MonoToggle* loginToggle() const;
    MonoToggle* appsMenuToggle() const;
    // Absent while updating is not set up.
    MonoToggle* automaticUpdatesToggle() const;
    // The detail under "Check for updates automatically", empty without one.
    QString lastCheckedText() const;
    ActionRow* checkNowRow() const { return m_checkNow; }
    // Card 4's rows, in order: one restart row per app with accounts that is installed, then
    // Quit Tovali.
    QList<ActionRow*> windowRows() const { return m_windowRows; }
    QString footer() const;
    // The row that adds the switcher's key to the desktop's own shortcuts, while one is offered
    // and not yet set up; and the text of the shortcuts card's last row.
    ActionRow* desktopShortcutRow() const { return m_desktopShortcutRow; }
    QString desktopShortcutText() const { return m_desktopShortcutText; }

protected:
    void showEvent(QShowEvent*) override;

private:
    void buildUpdates();
    void buildWindows();
    void buildShortcuts();
    void setUpDesktopShortcut();

    PanelView& m_view;
    ToggleRow* m_share;
    ToggleRow* m_trayName;
    ToggleRow* m_login;
    ToggleRow* m_appsMenu;
    Card* m_updatesCard;
    ToggleRow* m_automatic = nullptr;
    ActionRow* m_checkNow = nullptr;
    Card* m_windowsCard;
    Card* m_keysCard;
    ActionRow* m_desktopShortcutRow = nullptr;
    QString m_desktopShortcutText;
    QList<ActionRow*> m_windowRows;
    QList<AppKind> m_restartKinds;
    PanelText* m_footer;
};

} // namespace tovali
