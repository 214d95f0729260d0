#pragma once

#include <QMargins>
#include <QRectF>

class QPainter;

// The soft shadow Tovali's panels cast, drawn by Tovali itself into a transparent margin around
// the surface: compositors leave frameless tool windows without one on most desktops.
namespace tovali::WindowShadow {

// The margin the shadow needs around the surface, on each side.
QMargins margins();
// Draws the shadow of a rounded surface occupying the rectangle.
void paint(QPainter& painter, const QRectF& surface, qreal radius, bool dark);

} // namespace tovali::WindowShadow
