#pragma once

#include "core/AppKind.h"
#include "core/PanelPage.h"
#include "core/Profile.h"

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QMessageBox;

namespace tovali {

class AppLocator;
class Clock;
class FileManager;
class Launcher;
class ListPage;
class PageSlide;
class LoginItem;
class PanelState;
class ProfileStore;
class SessionSync;
class Settings;
class Updates;

// The text field that has the keyboard, among those a page moves focus into.
enum class Field { newName, rename };

// The content of the drop-down panel: one page at a time, chosen by the panel state, 360 points
// wide and as high as the page needs. A page change slides the new page in (from the right when
// going deeper, from the left when going back) while the old one slides out and both fade; the
// slide is drawn from two still images, and the real page is shown once it ends, so it stays
// smooth however many rows a page holds.
class DesktopShortcut;

class PanelView : public QWidget {
    Q_OBJECT
public:
    // What the pages read and act on, for the pages themselves.
    struct Inputs {
        ProfileStore* store;
        Launcher* launcher;
        Settings* settings;
        SessionSync* sessions;
        PanelState* ui;
        const AppLocator* apps;
        Clock* clock;
        Updates* updates;     // may be null: the settings page then shows updating as not set up
        LoginItem* loginItem; // may be null: "Open at login" then stays off
        FileManager* files;   // may be null: Show Folder then does nothing
        // may be null: the settings then offer no desktop shortcut
        DesktopShortcut* desktopShortcut = nullptr;
    };

    // Over the models, which must all outlive the view. The clock's wall time dates the relative
    // times; apps tells which desktop apps are installed.
    PanelView(ProfileStore& store, Launcher& launcher, Settings& settings, SessionSync& sessions,
              PanelState& ui, const AppLocator& apps, Clock& clock, Updates* updates,
              LoginItem* loginItem, FileManager* files, QWidget* parent = nullptr);
    ~PanelView() override;

    // The actions the view is given; set them before it shows.
    // Runs one session sync into every folder that may take it.
    std::function<void()> syncNow = [] {};
    // Hides the panel.
    std::function<void()> close = [] {};
    // Ends the program (Quit Tovali): the event loop ends with status 0 unless replaced.
    std::function<void()> quitApp;
    // Runs a modal alert and returns its answer (1000 for the first button): Alerts::run in
    // front of the panels unless replaced.
    std::function<int(QMessageBox&)> runAlert;

    const Inputs& inputs() const { return m_in; }
    // Gives the settings the desktop's own shortcut for the switcher, which must outlive the view.
    void setDesktopShortcut(DesktopShortcut* shortcut);

    // The page widget on show now, and the list page (kept for the view's life).
    QWidget* currentPage() const { return m_current; }
    ListPage* listPage() const { return m_list; }
    // On the list page, gives the keyboard to the first account row; false elsewhere or when
    // there is no account.
    bool focusFirstAccount();

    // The view state.
    std::optional<QUuid> hovered() const { return m_hovered; }
    void setHovered(const std::optional<QUuid>& id);
    QString editName() const { return m_editName; }
    void setEditName(const QString& text);
    int syncSpin() const { return m_syncSpin; }
    void spinSync();
    // Mirrors whether Tovali opens at login.
    bool openAtLogin() const { return m_openAtLogin; }
    // Registers or unregisters Tovali to open at login, unless that is already so. A failure
    // shows in the list's error line and the mirror snaps back to the real state.
    void setOpenAtLogin(bool on);
    std::optional<Field> focusField() const { return m_focus; }
    void setFocusField(const std::optional<Field>& field);
    // Sets focus to the field 0.12 seconds from now; nothing cancels it.
    void focusSoon(Field field);

    // The two navigation moves every page uses.
    void goForward(const PanelPage& page);
    void goBackToList();

    // Opens or shows the account, then closes the panel unless opening failed (the list then
    // shows the launcher's message).
    void openAccount(const Profile& profile);
    // Starts the sign-in of an account: back to the list and the panel closes; with no other
    // windows to close the account simply opens, else they quit first and are remembered for
    // reopening. The sign-in page calls the same.
    void startSignIn(const Profile& profile, const QList<Profile>& closing);
    // Starts adding an account: an empty form, on an installed app where one is installed.
    void startAdd();
    // Creates the account from the add form's trimmed name and goes on to its sign-in; nothing
    // while the name is blank.
    void add();
    // Reopens the accounts whose windows a sign-in closed, one after another, and closes the
    // panel.
    void reopenAfterSignIn();
    // The installed apps, in kind order.
    QList<AppKind> installedApps() const;
    // Asks, then quits every window of the app and reopens those that were open ("Restart All"),
    // or only quits them ("Quit All").
    void restartAll(AppKind kind);
    // Title, message, the confirming button and "Cancel"; true when confirmed.
    bool confirm(const QString& title, const QString& message, const QString& confirmTitle) const;

    // The names joined for a sentence: "A", "A and B", "A, B and C".
    static QString names(const QList<Profile>& profiles);
    // Where an account's Codex sign-in lives, as the user reads it: "~/" and its folder's name,
    // or "~/.codex" for the usual one.
    static QString codexPlace(const Profile& profile);
    // The running accounts of the same app, other than this one, in display order.
    QList<Profile> otherOpenWindows(const Profile& profile) const;

    // The page transition, for tests: whether one runs, its progress 0..1, where the incoming
    // and outgoing images stand (x of their left edge), and the images.
    bool transitioning() const;
    qreal transitionProgress() const;
    qreal incomingX() const;
    qreal outgoingX() const;
    const PageSlide& slide() const { return *m_slide; }
    // Skips transitions, the list's animated changes and the sync symbol's turn (snapshots,
    // tests of content).
    void setAnimated(bool animated) { m_animated = animated; }
    bool animated() const { return m_animated; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
    void desktopShortcutChanged();
    void hoveredChanged(const std::optional<QUuid>& previous);
    void editNameChanged();
    void syncSpinChanged();
    void openAtLoginChanged();
    void focusFieldChanged();
    // After the view came on screen and ran its appear rules.
    void appeared();

protected:
    void showEvent(QShowEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage(bool animated);
    QWidget* makePage(const PanelPage& page);
    static int pageHeight(QWidget* page, int width);
    void placePage();
    void contentSizeChanged();
    void finishTransition();

    Inputs m_in;
    ListPage* m_list = nullptr;
    QPointer<QWidget> m_current;
    PanelPage m_shown;

    std::optional<QUuid> m_hovered;
    QString m_editName;
    int m_syncSpin = 0;
    bool m_openAtLogin = false;
    std::optional<Field> m_focus;

    bool m_animated = true;
    bool m_forward = true;
    PageSlide* m_slide;
};

} // namespace tovali
