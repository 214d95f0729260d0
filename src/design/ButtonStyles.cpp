/*
 * Draws the button looks onto a caller's painter and holds no state of its own. For circle and
 * soft buttons the work is split: fill() picks the opacity for a hover and press state, and
 * paint() takes an opacity as an argument, so a caller can also pass values in between. The ink
 * look derives both its opacity and its scale from one press amount. Painter changes stay local,
 * since drawing is wrapped in save() and restore().
 */
#include "design/ButtonStyles.h"

#include "design/Animated.h"
#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/Symbols.h"

#include <QPainter>

namespace tovali {

qreal ClassicCircleButtonStyle::fill(bool pressed, bool hovering)
{
    const auto& s = st::circleButton;
    return pressed ? s.pressed : hovering ? s.hovered : s.rest;
}

namespace {

void paintCircle(QPainter& p, const QRectF& r, qreal fill, Symbol symbol, const QColor& ink)
{
    const auto& s = st::circleButton;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(MonoColors::primary(fill));
    p.setPen(QPen(MonoColors::primary(s.border), 1));
    // Insets by half the pen width so the 1-wide line stays inside r: a 30 by 30 rect gives an
    // ellipse from 0.5 to 29.5, stroked from 0 to 30.
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    Symbols::paint(p, r, symbol, ink, s.symbolSize);
    p.restore();
}

} // namespace

void ClassicCircleButtonStyle::paint(QPainter& p, const QRectF& r, qreal fill, Symbol symbol,
                                     bool enabled)
{
    paintCircle(p, r, fill, symbol, MonoColors::primary(enabled ? 1.0 : 0.4));
}

void MenuButtonStyle::paint(QPainter& p, const QRectF& r, Symbol symbol)
{
    paintCircle(p, r, st::circleButton.rest, symbol, MonoColors::secondary());
}

void TextButtonStyle::paint(QPainter& p, const QRectF& r, const QString& text, bool hovering,
                            bool pressed)
{
    p.save();
    // setOpacity() replaces the painter's opacity rather than multiplying it, so a fade set by the
    // caller does not carry into this text.
    p.setOpacity(pressed ? st::textButton.pressedOpacity : 1.0);
    p.setPen(hovering ? MonoColors::primary() : MonoColors::secondary());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

qreal SoftButtonStyle::fill(bool pressed, bool hovering)
{
    const auto& s = st::softButton;
    return pressed ? s.pressed : hovering ? s.hovered : s.rest;
}

void SoftButtonStyle::paint(QPainter& p, const QRectF& r, const QString& text, qreal fill)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(MonoColors::primary(fill));
    p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    // Text is drawn with the pen, so the NoPen used for the borderless capsule has to be replaced
    // first.
    p.setPen(MonoColors::primary());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

qreal InkButtonStyle::opacity(bool enabled, qreal press)
{
    if (!enabled)
        return st::inkButton.disabledOpacity;
    return mix(1.0, st::inkButton.pressedOpacity, press);
}

void InkButtonStyle::paint(QPainter& p, const QRectF& r, const QString& text, bool enabled,
                           qreal press)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity(enabled, press));
    const qreal scale = mix(1.0, st::inkButton.pressedScale, press);
    const QPointF c = r.center();
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    p.setPen(Qt::NoPen);
    p.setBrush(MonoColors::primary());
    p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p.setPen(MonoColors::background());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

} // namespace tovali
