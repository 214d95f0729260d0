/*
 * Implements the round symbol button and a variant that runs a callback when clicked. Hover and
 * press changes reach feedbackChanged(), which aims m_fill at the matching opacity, and
 * paintEvent() draws with the value m_fill holds at that moment.
 */
#include "design/CircleButton.h"

#include "design/ButtonStyles.h"
#include "design/Style.h"

#include <QLineF>
#include <QPainter>

namespace tovali {

CircleButton::CircleButton(Symbol symbol, const QString& label, QWidget* parent)
    : HoverButton(parent), m_symbol(symbol), m_fill(this, Motion::quick, st::circleButton.rest)
{
    // Round ends: the focus ring follows them.
    setProperty("focusCapsule", true);
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(sizeHint());
}

QSize CircleButton::sizeHint() const
{
    const int d = qCeil(st::circleButton.diameter);
    return QSize(d, d);
}

void CircleButton::feedbackChanged()
{
    m_fill.setTarget(ClassicCircleButtonStyle::fill(isDown(), hovering()));
}

// Keeps the square's corners from reacting: with a width of 30, only points within 15 of the
// centre count.
bool CircleButton::hitButton(const QPoint& pos) const
{
    const QPointF c = QRectF(rect()).center();
    const qreal r = width() / 2.0;
    return QLineF(c, pos).length() <= r;
}

void CircleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ClassicCircleButtonStyle::paint(p, rect(), m_fill.value(), m_symbol, isEnabled());
}

GlassIconButton::GlassIconButton(Symbol symbol, const QString& label, std::function<void()> action,
                                 QWidget* parent)
    : CircleButton(symbol, label, parent)
{
    // An empty action cannot be called, so it is left unconnected.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

} // namespace tovali
