#pragma once

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The system symbols the interface names ("plus", "gearshape" …), drawn from the Adwaita
// symbolic icon set in any colour and size.
namespace tovali::Symbols {

// The icon file behind a symbol name; empty for an unknown name.
QString resourceFor(const QString& symbol);
// Every symbol name the interface uses.
QStringList names();
// Draws the symbol centred in the rectangle, in the colour, size points square.
void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color,
           qreal size);

} // namespace tovali::Symbols
