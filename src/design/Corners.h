#pragma once

#include <QPainterPath>
#include <QRegion>

// The rounded shape of Tovali's windows, in the two forms the desktop can show it: a smooth path
// where a compositor blends the edge, and a region of whole pixels where the window is cut to
// shape by the X server.
namespace tovali::Corners {

QPainterPath path(const QRectF& rect, qreal radius);
// The pixels inside the shape, for a window mask or an input region.
QRegion region(const QRect& rect, qreal radius);
// The one-pixel boundary of a region: its pixels with a side neighbour outside it.
QRegion edge(const QRegion& region);

} // namespace tovali::Corners
