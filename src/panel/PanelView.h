#pragma once

#include "core/PanelPage.h"
#include "core/Profile.h"

#include <QDateTime>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace tovali {

class AppLocator;
class FileManager;
class Launcher;
class ListPage;
class LoginItem;
class PanelState;
class ProfileStore;
class SessionSync;
class Settings;

// The text field that has the keyboard, among those a page moves focus into.
enum class Field { newName, rename };

// The content of the drop-down panel: one page at a time, chosen by the panel state, 360 points
// wide and as high as the page needs. A page change slides the new page in (from the right when
// going deeper, from the left when going back) while the old one slides out and both fade; the
// slide is drawn from two still images, and the real page is shown once it ends, so it stays
// smooth however many rows a page holds.
class PanelView : public QWidget {
    Q_OBJECT
public:
    // What the view draws and acts on; all must outlive the view. updates, loginItem and files
    // may be null (the settings page and Show Folder then do without them).
    struct Inputs {
        ProfileStore* store = nullptr;
        Launcher* launcher = nullptr;
        Settings* settings = nullptr;
        SessionSync* sessions = nullptr;
        QObject* updates = nullptr; // the update checker, for the settings page
        PanelState* ui = nullptr;
        const AppLocator* apps = nullptr;
        LoginItem* loginItem = nullptr;
        FileManager* files = nullptr;
        // Runs one session sync into every folder that may take it.
        std::function<void()> syncNow = [] {};
        // Hides the panel.
        std::function<void()> close = [] {};
        // The wall clock, for the relative times.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
        // Asks to confirm (title, message, confirming button); true when confirmed. A modal
        // alert above the panel unless replaced.
        std::function<bool(const QString&, const QString&, const QString&)> confirm;
    };

    // Builds a page other than the list for the view; the add, sign-in and settings pages plug
    // in here.
    using PageFactory = std::function<QWidget*(PanelView& view, const PanelPage& page)>;

    explicit PanelView(Inputs inputs, QWidget* parent = nullptr);
    ~PanelView() override;

    const Inputs& inputs() const { return m_in; }
    void setPageFactory(PanelPage::Kind kind, PageFactory factory);

    // The page widget on show now, and the list page (kept for the view's life).
    QWidget* currentPage() const { return m_current; }
    ListPage* listPage() const { return m_list; }

    // The view state.
    std::optional<QUuid> hovered() const { return m_hovered; }
    void setHovered(const std::optional<QUuid>& id);
    QString editName() const { return m_editName; }
    void setEditName(const QString& text);
    int syncSpin() const { return m_syncSpin; }
    void spinSync();
    bool openAtLogin() const { return m_openAtLogin; }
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
    // Asks the user through the confirm input.
    bool confirm(const QString& title, const QString& message, const QString& confirmTitle) const;

    // The names joined for a sentence: "A", "A and B", "A, B and C".
    static QString names(const QList<Profile>& profiles);
    // The running accounts of the same app, other than this one, in display order.
    QList<Profile> otherOpenWindows(const Profile& profile) const;

    // The page transition, for tests: whether one runs, its progress 0..1, and where the
    // incoming and outgoing images stand (x of their left edge).
    bool transitioning() const;
    qreal transitionProgress() const { return m_progress; }
    qreal incomingX() const;
    qreal outgoingX() const;
    // Skips transitions (snapshots, tests of content).
    void setAnimated(bool animated) { m_animated = animated; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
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
    void finishTransition();

    Inputs m_in;
    QHash<int, PageFactory> m_factories;
    ListPage* m_list = nullptr;
    QPointer<QWidget> m_current;
    PanelPage m_shown;

    std::optional<QUuid> m_hovered;
    QString m_editName;
    int m_syncSpin = 0;
    bool m_openAtLogin = false;
    std::optional<Field> m_focus;

    bool m_animated = true;
    QPixmap m_outgoing;
    QPixmap m_incoming;
    bool m_forward = true;
    qreal m_progress = 1;
    QVariantAnimation* m_transition = nullptr;
};

} // namespace tovali
