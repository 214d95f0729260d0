/*
 * Shows one symbol in a fixed square and turns it by counting whole turns: turn() raises the
 * animated target by one, and painting uses only the fraction of the current value.
 */
#include "design/SymbolView.h"

#include "design/MonoColors.h"
#include "design/Symbols.h"

#include <QPainter>

#include <cmath>

namespace tovali {

SymbolView::SymbolView(Symbol symbol, qreal size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size), m_turns(this, Motion::page)
{
    setFixedSize(qCeil(size), qCeil(size));
}

void SymbolView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void SymbolView::setTone(MonoColors::Tone tone)
{
    m_tone = tone;
    update();
}

void SymbolView::turn(bool animated)
{
    m_turns.setTarget(m_turns.target() + 1, animated);
}

qreal SymbolView::turnAngle() const
{
    // A value of 2.25 gives 0.25, so 90 degrees; a whole number gives 0, and the painter is then
    // left unrotated.
    const qreal fraction = m_turns.value() - std::floor(m_turns.value());
    return fraction * 360;
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (const qreal angle = turnAngle(); angle != 0) {
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre);
        p.rotate(angle);
        p.translate(-centre);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
    }
    // A tone wins over a colour, even one set later; with neither, the primary colour is used.
    Symbols::paint(p, rect(), m_symbol,
                   m_tone ? MonoColors::tone(*m_tone) : m_color.value_or(MonoColors::primary()),
                   m_size);
}

} // namespace tovali
