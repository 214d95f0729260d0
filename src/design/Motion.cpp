/*
 * Evaluates a damped spring in closed form and offers it to Qt as an easing curve. The plain
 * function given to Qt calls valueAt(), which stretches progress over durationMs() and reads
 * position() there.
 */
#include "design/Motion.h"

#include <cmath>

namespace tovali {

qreal Spring::position(qreal t) const
{
    const qreal omega = 2 * M_PI / response;
    const qreal zeta = dampingFraction;
    // Handled apart because omegaD below would be zero at a damping of 1, and is divided by.
    if (zeta >= 1)
        return 1 - std::exp(-omega * t) * (1 + omega * t);
    const qreal omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1 - std::exp(-zeta * omega * t) *
                   (std::cos(omegaD * t) + zeta * omega / omegaD * std::sin(omegaD * t));
}

int Spring::durationMs() const
{
    const qreal omega = 2 * M_PI / response;
    // Solves exp(-zeta * omega * t) = 1/1000 for t: page gives 6.908 / 19.24 s, rounded up to 359
    // ms.
    return int(std::ceil(std::log(1000.0) / (dampingFraction * omega) * 1000));
}

qreal Spring::valueAt(qreal progress) const
{
    const qreal end = durationMs() / 1000.0;
    return position(progress * end) / position(end);
}

namespace {
qreal pageCurve(qreal p)
{
    return Motion::page.valueAt(p);
}
qreal quickCurve(qreal p)
{
    return Motion::quick.valueAt(p);
}
} // namespace

QEasingCurve Spring::curve() const
{
    QEasingCurve c;
    // QEasingCurve takes a plain function, so each standard spring has its own.
    if (response == Motion::page.response && dampingFraction == Motion::page.dampingFraction)
        c.setCustomType(pageCurve);
    else if (response == Motion::quick.response && dampingFraction == Motion::quick.dampingFraction)
        c.setCustomType(quickCurve);
    else
        c = QEasingCurve(QEasingCurve::OutCubic);
    return c;
}

} // namespace tovali
