#pragma once

#include "design/Symbol.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

class QPainter;

// Draws the interface's symbols from their symbolic icons, in any colour and size.
namespace tovali::Symbols {

// Every symbol of the table, in table order.
QList<Symbol> all();
// The embedded icon file behind a symbol.
QString resourceFor(Symbol symbol);
// Draws the symbol centred in the rectangle (on whole device pixels), in the colour, size points
// square.
void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& color, qreal size);

} // namespace tovali::Symbols
