#pragma once

#include <QMargins>
#include <QTimer>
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
    // Whether the panel stands above other windows, as it does unless an alert of Tovali's runs.
    // Changed on the native window alone, so a shown panel stays where it is.
    void setAbove(bool above);

    // The surface's corner radius, the margin around it for the shadow (none without one), and
    // whether the X server cuts the window to the rounded shape (where no compositor blends).
    void setSurface(qreal radius, const QMargins& shadow, bool shaped);
    QMargins shadowMargins() const { return m_shadow; }
    // The visible surface, in the window's coordinates.
    QRect surfaceRect() const { return rect().marginsRemoved(m_shadow); }

    // A hidden panel gives its native window back this long after hiding: the window's drawing
    // buffer, shared with the X server, is over a megabyte at 2x and would stay for as long as
    // Tovali idles in the tray. The next showing makes the window again, which costs a
    // millisecond or two; a panel shown again within this time keeps its window.
    static constexpr int kReleaseAfterMs = 2000;
    // Whether the panel holds a native window now.
    bool hasNativeWindow() const { return testAttribute(Qt::WA_WState_Created); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void applyShape();
    void releaseNativeWindow();

    bool m_nonactivating;
    qreal m_radius = 0;
    QMargins m_shadow;
    bool m_shaped = false;
    bool m_inputLimited = false;
    // The shadow margin the desktop was last told of, for the native window there is now.
    QMargins m_toldShadow;
    bool m_shadowTold = false;
    bool m_watchingExpose = false;
    QTimer* m_release;
};

} // namespace tovali
