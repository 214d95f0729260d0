#pragma once

#include "design/GlassWindow.h"
#include "design/KeyPanel.h"
#include "design/MenuPanel.h"
#include "design/OutsideClickMonitor.h"
#include "switcher/SwitcherModel.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QPropertyAnimation;
class QTimer;

namespace tovali {

class Launcher;
class ProfileStore;
class SwitcherView;

// Owns the switcher's floating window: a rounded panel near the top of the screen under the
// pointer that takes the keyboard focus and goes away as soon as the user picks something,
// presses Escape, clicks elsewhere or switches away. The window and its view are made once; each
// showing gets a fresh model, so nothing typed before survives a closing.
class SwitcherController : public QObject {
    Q_OBJECT
public:
    // Builds the window and its view; shows nothing. store and launcher must outlive it; onCreate
    // gets the trimmed name typed for a new account.
    SwitcherController(const ProfileStore& store, Launcher& launcher,
                       std::function<void(const QString&)> onCreate, QObject* parent = nullptr);
    ~SwitcherController() override;

    // Shows a fresh switcher with the keyboard focus. userTime is the desktop's time of the user
    // action that asked for it (HotKeys::pressTime for the hot key); 0 means now, for a
    // request that carries no time (the command line). Right after the switcher was hidden with
    // the focus, the showing waits until Qt has seen the focus leave (a tenth of a second).
    void show(quint32 userTime = 0);
    // Hides it; harmless when hidden. The window and its view stay for the next showing.
    void hide();
    // Shown, or about to be (see show()).
    bool isVisible() const;
    // What the hot key does: hides a shown switcher, shows a hidden one.
    void toggle(quint32 userTime = 0);

    // The top-left corner for content of this size in a screen's usable area: centred, the top
    // edge one fifth of the usable height below the top; (0, 0) without a screen.
    static QPoint placement(const QRect& available, QSize content);

    GlassWindow& window() { return m_window; }
    SwitcherView* view() const { return m_view; }
    // The model of the current or last showing; nullptr before the first.
    SwitcherModel* model() const { return m_model; }

signals:
    // After the window was asked onto the screen, and after it left it.
    void shown();
    void hidden();

private:
    void showNow(quint32 userTime);
    void showPending();
    void cancelPending();

    // How long a showing waits at most for Qt to see the focus leave the hidden window.
    static constexpr int kFocusWaitMs = 250;

    const ProfileStore& m_store;
    Launcher& m_launcher;
    std::function<void(const QString&)> m_onCreate;
    GlassWindow m_window;
    OutsideClickMonitor m_outsideClicks;
    SwitcherView* m_view;
    QPointer<SwitcherModel> m_model;
    QPropertyAnimation* m_fade;
    // The usable area of the screen the showing opened on; the window stays there while its
    // height follows the rows, wherever the pointer goes meanwhile.
    QRect m_available;
    // A showing that waits for Qt to see the focus leave the window it hid a moment ago.
    bool m_pending = false;
    quint32 m_pendingTime = 0;
    QMetaObject::Connection m_focusLeft;
    QTimer* m_focusWait;
};

} // namespace tovali
