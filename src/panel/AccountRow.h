#pragma once

#include "core/Profile.h"
#include "design/Animated.h"

#include <QAbstractButton>
#include <QWidget>

class QLineEdit;
class QShortcut;

namespace tovali {

class Avatar;
class KeyCap;
class MenuButton;
class PanelController;

// One account in the list: its avatar, name and state, the global key that opens it, and on
// hover its menu. A click opens or shows the account. The row is updated in place when the
// account or its state changes, never built anew. From the keyboard the row is one stop of the
// Tab chain: Up and Down go to the rows above and below, Return opens the account, and the Menu
// key or Shift+F10 opens its menu.
class AccountRow : public QWidget {
    Q_OBJECT
public:
    // What the row shows besides the account itself.
    struct Facts {
        bool running = false;
        bool front = false;
        bool editing = false;
        bool hovered = false;
        bool operator==(const Facts&) const = default;
    };

    AccountRow(PanelController& panel, const Profile& profile, int index,
               QWidget* parent = nullptr);

    const Profile& profile() const { return m_profile; }
    int index() const { return m_index; }
    const Facts& facts() const { return m_facts; }

    void setProfile(const Profile& profile, int index);
    void setFacts(const Facts& facts, bool animated = true);
    // Moves the keyboard into the name field while the row is being renamed.
    void focusNameField();
    // Shows the view's edit name in the name field, when the two differ.
    void showEditName();

    // The parts, for tests and the snapshot tool.
    QAbstractButton* mainButton() const { return m_button; }
    // While a rename is under way; null before the first.
    QLineEdit* nameField() const { return m_field; }
    // The key cap's text, empty when none is shown (tenth row on, or while renaming).
    QString keyCapText() const;
    MenuButton* menuButton() const { return m_menuButton; }
    QShortcut* numberShortcut() const { return m_shortcut; }
    QString statusText() const;
    qreal fillOpacity() const { return m_fill.value(); }
    // 0 shows the key cap, 1 the menu button.
    qreal hoverProgress() const { return m_hover.value(); }

    QSize sizeHint() const override;

    // What the row tells assistive technology: its name and state, and what opening it does.
    QString accessibleText() const;
    QString accessibleHint() const;

signals:
    // Up or Down was pressed on the row: the keyboard goes to the row above (-1) or below (1).
    void focusStep(int step);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    qreal fillTarget() const;
    void updateKeyCap();
    void updateAccessibility();
    void makeField();
    void updateEditing();
    // The menu button follows the hover's progress.
    void hoverMoved(qreal progress);
    void placeChildren();

    PanelController& m_panel;
    Profile m_profile;
    int m_index;
    Facts m_facts;

    Avatar* m_avatar;
    QAbstractButton* m_button;
    QLineEdit* m_field = nullptr;
    QString m_keyText; // empty while no key cap is shown
    QRect m_keyRect;
    MenuButton* m_menuButton;
    QShortcut* m_shortcut;
    AnimatedValue m_fill;
    AnimatedValue m_hover;
};

} // namespace tovali
