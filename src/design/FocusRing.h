#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tovali {

namespace st {
// The ring drawn around the control that has the keyboard focus, in the primary colour.
struct FocusRing {
    qreal width = 2, gap = 2, opacity = 0.62, defaultRadius = 10;
};
inline constexpr FocusRing focusRing{};
} // namespace st

// A ring around whichever control of Tovali's windows has the keyboard focus, drawn while the
// keyboard is in use: from the first key press until the next mouse press. A control tells the
// ring its corner radius through the property "focusRadius", or that its ends are round through
// "focusCapsule"; others get a default. The ring is a child of the control's window, above
// everything in it, and never takes a click.
class FocusRing : public QObject {
    Q_OBJECT
public:
    // The application's one ring, watching every window; made on first use.
    static FocusRing& instance();

    // Whether the keyboard is in use now. Set by the program where it knows better than the last
    // input: a window opened from the keyboard (true) or by a click (false).
    bool keyboardInUse() const { return m_keyboard; }
    void setKeyboardInUse(bool inUse);

    // The control the ring is drawn around now; null while none is.
    QWidget* ringedWidget() const;
    // The ring's widget in the window, for tests; null before the first ring.
    QWidget* ringOf(const QWidget* window) const;

    // The radius the ring's inner edge follows for the widget.
    static qreal radiusFor(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FocusRing();
    void update();

    bool m_keyboard = false;
    QPointer<QWidget> m_target;
    QPointer<QWidget> m_ring;
};

} // namespace tovali
