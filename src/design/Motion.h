#pragma once

#include <QEasingCurve>

namespace tovali {

// A spring given by its response (seconds) and damping fraction, realised as an easing curve
// over the time the spring takes to settle.
struct Spring {
    qreal response;
    qreal dampingFraction;

    // The spring's position at time t seconds, from 0 towards 1.
    qreal position(qreal seconds) const;
    // How long until it stays within a thousandth of its target.
    int durationMs() const;
    // Progress 0..1 of that duration mapped to the spring's position (ending exactly at 1).
    qreal valueAt(qreal progress) const;
    QEasingCurve curve() const;
};

namespace Motion {
// Page changes, removing an account, the reopen card.
inline constexpr Spring page{0.32, 0.98};
// Hover, press and focus feedback, avatars, rows.
inline constexpr Spring quick{0.18, 0.85};

// The plain timings beside the springs, in milliseconds.
// A panel window following its content's new size.
inline constexpr int windowResizeMs = 240;
// The tray panel fading in.
inline constexpr int panelFadeMs = 160;
// From a page change to the keyboard moving into its field, so the field takes it once shown.
inline constexpr int focusDelayMs = 120;
// How long after a spring's own end a still image gives way to the real content.
inline constexpr int settleMarginMs = 30;
} // namespace Motion

} // namespace tovali
