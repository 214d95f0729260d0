#pragma once

#include "core/AccountListModel.h"
#include "core/PanelController.h"
#include "core/PanelPage.h"
#include "panel/LauncherWindows.h"

#include <QPointer>
#include <QWidget>

namespace tovali {

class AppLocator;
class Clock;
class DesktopShortcut;
class FileManager;
class Launcher;
class ListPage;
class LoginItem;
class PageSlide;
class PanelState;
class ProfileStore;
class SessionSync;
class Settings;
class Updates;

// The content of the drop-down panel: one page at a time, chosen by the panel state, 360 points
// wide and as high as the page needs. A page change slides the new page in (from the right when
// going deeper, from the left when going back) while the old one slides out and both fade; the
// slide is drawn from two still images, and the real page is shown once it ends, so it stays
// smooth however many rows a page holds. Each page is handed the models it reads and the
// controller whose actions it calls.
class PanelView : public QWidget {
    Q_OBJECT
public:
    // The models the pages read and act on, which must all outlive the view. The clock's wall
    // time dates the relative times; apps tells which desktop apps are installed. updates may be
    // null (the settings page then shows updating as not set up), and so may loginItem and files
    // (see PanelController::Models).
    struct Models {
        ProfileStore& store;
        Launcher& launcher;
        Settings& settings;
        SessionSync& sessions;
        PanelState& ui;
        const AppLocator& apps;
        Clock& clock;
        Updates* updates = nullptr;
        LoginItem* loginItem = nullptr;
        FileManager* files = nullptr;
    };

    explicit PanelView(const Models& models, QWidget* parent = nullptr);
    ~PanelView() override;

    // The panel's actions and shared view state; its hooks (hidePanel, syncNow, quitApp, ask)
    // are set before the view shows. ask runs the alert in front of the panels unless replaced.
    PanelController& controller() { return m_controller; }
    const AccountListModel& listModel() const { return m_listModel; }
    // Gives the settings the desktop's own shortcut for the switcher, which must outlive the view.
    void setDesktopShortcut(DesktopShortcut* shortcut);

    // The page widget on show now, and the list page (kept for the view's life).
    QWidget* currentPage() const { return m_current; }
    ListPage* listPage() const { return m_list; }
    // On the list page, gives the keyboard to the first account row; false elsewhere or when
    // there is no account.
    bool focusFirstAccount();

    // The page change under way, for tests: whether one runs, its progress, and its images.
    const PageSlide& slide() const { return *m_slide; }
    // Skips transitions, the list's animated changes and the sync symbol's turn (snapshots,
    // tests of content).
    void setAnimated(bool animated);
    bool animated() const { return m_animated; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

signals:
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

    Models m_models;
    LauncherWindows m_windows;
    PanelController m_controller;
    AccountListModel m_listModel;
    ListPage* m_list = nullptr;
    QPointer<QWidget> m_current;
    PanelPage m_shown;

    bool m_animated = true;
    bool m_forward = true;
    PageSlide* m_slide;
};

} // namespace tovali
