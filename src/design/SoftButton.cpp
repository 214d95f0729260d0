/*
 * Shows a capsule button whose fill eases between its states. feedbackChanged() picks a target
 * from the pressed and hover state, m_fill moves towards it, and paintEvent() hands the value of
 * the moment to SoftButtonStyle.
 */
#include "design/SoftButton.h"

#include "design/ButtonStyles.h"
#include "design/Style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tovali {

SoftButton::SoftButton(const QString& text, bool fullWidth, qreal height, QWidget* parent)
    : HoverButton(parent), m_height(height), m_fill(this, Motion::quick, st::softButton.rest)
{
    // Round ends: the focus ring follows them.
    setProperty("focusCapsule", true);
    setText(text);
    setFont(st::font(st::softButton.fontSize, st::softButton.weight));
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SoftButton::sizeHint() const
{
    const qreal w = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * st::softButton.padding;
    return QSize(qCeil(w), qCeil(m_height));
}

void SoftButton::feedbackChanged()
{
    m_fill.setTarget(SoftButtonStyle::fill(isDown(), hovering()));
}

bool SoftButton::hitButton(const QPoint& pos) const
{
    QPainterPath capsule;
    // A radius of half the height gives fully round ends, so a click in the corners of the
    // rectangle outside them misses the button.
    capsule.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
    return capsule.contains(pos);
}

void SoftButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    SoftButtonStyle::paint(p, rect(), text(), m_fill.value());
}

} // namespace tovali
