#pragma once

#include "core/AppKind.h"
#include "core/PanelPage.h"
#include "core/Profile.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace tovali {

class AccountWindows;
class AppLocator;
class DesktopShortcut;
class FileManager;
class LoginItem;
class PanelState;
class ProfileStore;

// The text field that has the keyboard, among those a page moves focus into.
enum class Field { newName, rename };

// A modal question: its title, the detail under it, and its buttons in order; escape is the
// place of the button that Escape and closing the alert answer.
struct Alert {
    QString title;
    QString message;
    QStringList buttons;
    std::optional<int> escape;
};

// What an alert answered: one of its buttons by place, or none when it closed without one.
enum class AlertAnswer { none, first, second, third };

// What the panel's pages do, without a widget: the actions their buttons and menus call, and
// the small state of the panel's view that several pages share (the hovered row, the name being
// typed in a rename, the field to get the keyboard). The pages draw; this decides.
class PanelController : public QObject {
    Q_OBJECT
public:
    // The models it acts on, which must all outlive it. loginItem, files and the desktop's
    // shortcut may be null: "Open at login" then stays off, Show Folder does nothing, and the
    // settings offer no desktop shortcut.
    struct Models {
        ProfileStore& store;
        PanelState& ui;
        AccountWindows& windows;
        const AppLocator& apps;
        LoginItem* loginItem = nullptr;
        FileManager* files = nullptr;
    };

    explicit PanelController(const Models& models, QObject* parent = nullptr);

    // What the controller is given; set them before the panel shows.
    // Runs one session sync into every folder that may take it.
    std::function<void()> syncNow = [] {};
    // Hides the panel.
    std::function<void()> hidePanel = [] {};
    // Ends the program (Quit Tovali): the event loop ends with status 0 unless replaced.
    std::function<void()> quitApp;
    // Runs a modal alert and returns its answer; answers none until replaced.
    std::function<AlertAnswer(const Alert&)> ask = [](const Alert&) { return AlertAnswer::none; };

    // The desktop's own shortcut for the switcher, which must outlive the controller.
    DesktopShortcut* desktopShortcut() const { return m_desktopShortcut; }
    void setDesktopShortcut(DesktopShortcut* shortcut);

    // The view state.
    std::optional<QUuid> hovered() const { return m_hovered; }
    void setHovered(const std::optional<QUuid>& id);
    QString editName() const { return m_editName; }
    void setEditName(const QString& text);
    int syncSpin() const { return m_syncSpin; }
    // Asks for a sync from the list: the sync symbol turns once and the sync runs.
    void syncFromList();
    // Mirrors whether Tovali opens at login.
    bool openAtLogin() const { return m_openAtLogin; }
    // Registers or unregisters Tovali to open at login, unless that is already so. A failure
    // shows as the windows' last error and the mirror snaps back to the real state.
    void setOpenAtLogin(bool on);
    std::optional<Field> focusField() const { return m_focus; }
    void setFocusField(const std::optional<Field>& field);
    // Sets focus to the field after the focus delay; nothing cancels it.
    void focusSoon(Field field);
    void setFocusDelay(int ms) { m_focusDelayMs = ms; }

    // The panel came on screen: the windows are read again, the login mirror follows the login
    // item, and the add page's field is to get the keyboard.
    void appear();

    // The two navigation moves every page uses.
    void goForward(const PanelPage& page);
    void goBackToList();

    // Opens or shows the account, then hides the panel unless opening failed (the list then
    // shows the windows' last error).
    void openAccount(const Profile& profile);
    // Asks the account's window to quit.
    void quit(const Profile& profile);
    // Starts the sign-in of an account: back to the list and the panel hides; with no other
    // windows to close the account simply opens, else they quit first and are remembered for
    // reopening.
    void startSignIn(const Profile& profile, const QList<Profile>& closing);
    // Starts adding an account: an empty form, on an installed app where one is installed.
    void startAdd();
    // Creates the account from the add form's trimmed name and goes on to its sign-in; nothing
    // while the name is blank.
    void add();
    // Reopens the accounts whose windows a sign-in closed, one after another, and hides the
    // panel.
    void reopenAfterSignIn();
    // Asks, then quits every window of the app and reopens those that were open ("Restart All"),
    // or only quits them ("Quit All").
    void restartAll(AppKind kind);
    // Title, message, the confirming button and "Cancel"; true when confirmed.
    bool confirm(const QString& title, const QString& message, const QString& confirmTitle) const;

    // Asks, then adds the switcher's key to the desktop's own shortcuts; a failure shows as the
    // windows' last error. False when there is none to set up or the user declined.
    bool setUpDesktopShortcut();

    // The row menu's editing actions.
    void startRename(const Profile& profile);
    // Stores the edit name (a blank one is ignored) and ends the rename.
    void commitRename();
    void cancelRename();
    bool canMove(const Profile& profile, int step) const;
    void move(const Profile& profile, int step);
    // Takes the account off the list; no folder is touched and a window stays open.
    void remove(const Profile& profile);
    void showFolder(const Profile& profile);

    // The installed apps, in kind order.
    QList<AppKind> installedApps() const;
    static QList<AppKind> installedApps(const AppLocator& apps);
    // The running accounts of the same app, other than this one, in display order.
    QList<Profile> otherOpenWindows(const Profile& profile) const;

signals:
    void desktopShortcutChanged();
    void hoveredChanged(const std::optional<QUuid>& previous);
    void editNameChanged();
    void syncSpinChanged();
    void openAtLoginChanged();
    void focusFieldChanged();

private:
    bool loginEnabled() const;
    // The running accounts of the app, in display order, other than the one left out.
    QList<Profile> running(AppKind kind, const std::optional<QUuid>& except = {}) const;

    Models m_models;
    DesktopShortcut* m_desktopShortcut = nullptr;
    std::optional<QUuid> m_hovered;
    QString m_editName;
    int m_syncSpin = 0;
    bool m_openAtLogin = false;
    std::optional<Field> m_focus;
    int m_focusDelayMs = 0;
};

} // namespace tovali
