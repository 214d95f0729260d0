#pragma once

#include "core/AppKind.h"

#include "panel/FormPage.h"

#include <QList>

class QVBoxLayout;

namespace tovali {

class ActionRow;
class AppLocator;
class Card;
class Clock;
class Launcher;
class MonoToggle;
class PanelController;
class PanelText;
class ProfileStore;
class Settings;
class ToggleRow;
class Updates;

// The settings: session sharing, the name in the tray, open at login, updating, the two global
// shortcuts, restarting or quitting every window of an app, and quitting Tovali.
class SettingsPage : public FormPage {
    Q_OBJECT
public:
    // The models it shows and changes, which must all outlive it; updates may be null (updating
    // then shows as not set up).
    struct Models {
        ProfileStore& store;
        Launcher& launcher;
        Settings& settings;
        const AppLocator& apps;
        Clock& clock;
        Updates* updates = nullptr;
    };

    SettingsPage(PanelController& panel, const Models& models, QWidget* parent = nullptr);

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

    PanelController& m_panel;
    Models m_models;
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
