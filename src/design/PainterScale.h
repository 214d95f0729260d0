#pragma once

#include <QPainter>

#include <cmath>

namespace tovali {

// How many device pixels one point covers where the painter draws now. Read from the painter's
// transform rather than its device: a widget rendered into a 2× image paints through a painter
// whose device() is still the widget.
inline qreal painterScale(const QPainter& painter)
{
    const QTransform t = painter.deviceTransform();
    const qreal scale = std::hypot(t.m11(), t.m12());
    return scale > 0 ? scale : 1.0;
}

} // namespace tovali
