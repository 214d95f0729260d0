/*
 * Keeps the press feedback as one value that heads for 1 while the button is held and for 0 once
 * released. Painting and drawnOpacity() pass that value and the enabled state to InkButtonStyle.
 */
#include "design/InkButton.h"

#include "design/ButtonStyles.h"
#include "design/Style.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tovali {

InkButton::InkButton(const QString& text, bool fullWidth, QWidget* parent)
    : QAbstractButton(parent), m_press(this, Motion::quick, 0)
{
    // Round ends: the focus ring follows them.
    setProperty("focusCapsule", true);
    setText(text);
    setFont(st::font(st::inkButton.fontSize, st::inkButton.weight));
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, [this] { m_press.setTarget(1); });
    connect(this, &QAbstractButton::released, this, [this] { m_press.setTarget(0); });
}

QSize InkButton::sizeHint() const
{
    // Rounded up, since a fraction cut off would leave the label short of room: 61.2 becomes 62.
    const qreal w = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * st::inkButton.padding;
    return QSize(qCeil(w), qCeil(st::inkButton.height));
}

qreal InkButton::drawnOpacity() const
{
    return InkButtonStyle::opacity(isEnabled(), m_press.value());
}

void InkButton::changeEvent(QEvent* e)
{
    if (e->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(e);
}

// Clicks count only inside the capsule. At 100 by 40 the radius is 20, so (1, 1), about 27 from
// the end's centre (20, 20), misses.
bool InkButton::hitButton(const QPoint& pos) const
{
    QPainterPath capsule;
    capsule.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
    return capsule.contains(pos);
}

void InkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    InkButtonStyle::paint(p, rect(), text(), isEnabled(), m_press.value());
}

} // namespace tovali
