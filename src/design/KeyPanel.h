#pragma once

#include <QMargins>
#include <QWidget>

namespace tovali {

// A frameless, stay-on-top tool window on every desktop that can take the keyboard. It holds a
// rounded surface, and around it, where a compositor runs, a margin its shadow is drawn into.
class KeyPanel : public QWidget {
    Q_OBJECT
public:
    // A non-activating panel still takes the keyboard when shown: on X11 a window gets keys only
    // by being activated, and the desktop hands the focus back to the window before it when the
    // panel hides, as a panel that never activated would leave it.
    KeyPanel(bool nonactivating, QWidget* parent = nullptr);
    // Tovali's panels that are visible now, in the application's window order.
    static QList<KeyPanel*> visiblePanels();

    // The surface's corner radius, the margin around it for the shadow (none without one), and
    // whether the X server cuts the window to the rounded shape (where no compositor blends).
    void setSurface(qreal radius, const QMargins& shadow, bool shaped);
    QMargins shadowMargins() const { return m_shadow; }
    // The visible surface, in the window's coordinates.
    QRect surfaceRect() const { return rect().marginsRemoved(m_shadow); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void applyShape();

    bool m_nonactivating;
    qreal m_radius = 0;
    QMargins m_shadow;
    bool m_shaped = false;
    bool m_inputLimited = false;
    bool m_watchingExpose = false;
};

} // namespace tovali
