#pragma once

#include "design/Symbol.h"

#include <QRectF>
#include <QString>

class QPainter;

// The looks the buttons are drawn with, as painters. Linux has no glass button style, so the
// circle buttons always take the classic circle.
namespace tovali {

// The classic circle: quiet fill, deeper while hovered and pressed, a line along the edge, the
// symbol in the primary style.
struct ClassicCircleButtonStyle {
    static qreal fill(bool pressed, bool hovering);
    static void paint(QPainter& p, const QRectF& r, qreal fill, Symbol symbol, bool enabled);
};
// A menu on the classic circle at its resting fill, without hover feedback; its symbol is a
// label, in the secondary style.
struct MenuButtonStyle {
    static void paint(QPainter& p, const QRectF& r, Symbol symbol);
};
struct TextButtonStyle {
    static void paint(QPainter& p, const QRectF& r, const QString& text, bool hovering,
                      bool pressed);
};
struct SoftButtonStyle {
    static qreal fill(bool pressed, bool hovering);
    static void paint(QPainter& p, const QRectF& r, const QString& text, qreal fill);
};
struct InkButtonStyle {
    // 1, 0.82 while pressed (press runs 0 to 1 with the quick spring), 0.28 when disabled.
    static qreal opacity(bool enabled, qreal press);
    static void paint(QPainter& p, const QRectF& r, const QString& text, bool enabled, qreal press);
};

} // namespace tovali
