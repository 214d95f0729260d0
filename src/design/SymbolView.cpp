#include "design/SymbolView.h"

#include "design/MonoColors.h"
#include "design/Symbols.h"

#include <QPainter>

namespace tovali {

SymbolView::SymbolView(Symbol symbol, qreal size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size)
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

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Symbols::paint(p, rect(), m_symbol,
                   m_tone ? MonoColors::tone(*m_tone) : m_color.value_or(MonoColors::primary()),
                   m_size);
}

} // namespace tovali
