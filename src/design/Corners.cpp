#include "design/Corners.h"

#include <QPolygon>

namespace tovali::Corners {

QPainterPath path(const QRectF& rect, qreal radius)
{
    QPainterPath p;
    p.addRoundedRect(rect, radius, radius);
    return p;
}

QRegion region(const QRect& rect, qreal radius)
{
    if (radius <= 0)
        return QRegion(rect);
    // The polygon's far edges lie on the rectangle's outer border, one pixel past its last row
    // and column.
    return QRegion(path(rect, radius).toFillPolygon().toPolygon()) & rect;
}

QRegion edge(const QRegion& region)
{
    const QRegion inner = region & region.translated(1, 0) & region.translated(-1, 0) &
                          region.translated(0, 1) & region.translated(0, -1);
    return region - inner;
}

} // namespace tovali::Corners
