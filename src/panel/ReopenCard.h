#pragma once

#include "core/Profile.h"
#include "design/Animated.h"

#include <QPixmap>
#include <QWidget>

namespace tovali {

class Avatar;
class InkButton;
class Launcher;
class PanelController;
class PanelState;
class PanelText;
class SoftButton;

// The card at the top of the account list after a sign-in closed other windows: it offers to
// reopen them. It comes and goes with a fade and a slight scale, drawn from a still image of
// its content, and survives closing and reopening the panel.
class ReopenCard : public QWidget {
    Q_OBJECT
public:
    // Follows the reopen list and the account signing in, and the launcher's instances.
    ReopenCard(PanelController& panel, PanelState& ui, Launcher& launcher,
               QWidget* parent = nullptr);

    // 0 gone, 1 fully shown; between while it comes or goes.
    qreal presence() const { return m_presence.value(); }
    // Whether it is there, or on its way in.
    bool present() const { return m_present; }

    // The accounts to bring back as the card names them, so it stays within four lines: each
    // name shortened as the tray shortens it, and past three names only how many more there are
    // ("A, B, C and 2 others").
    static QString names(const QList<Profile>& accounts);

    // Parts, for tests and the gallery.
    Avatar* avatar() const { return m_avatar; }
    QString title() const;
    QString body() const;
    InkButton* reopenButton() const { return m_reopen; }
    SoftButton* notNowButton() const { return m_notNow; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void setPresent(bool present, bool animated);
    void settle();

    PanelController& m_panel;
    PanelState& m_ui;
    Launcher& m_launcher;
    QWidget* m_content;
    Avatar* m_avatar;
    PanelText* m_title;
    PanelText* m_body;
    InkButton* m_reopen;
    SoftButton* m_notNow;
    bool m_present = false;
    AnimatedValue m_presence;
    QPixmap m_still;
};

} // namespace tovali
