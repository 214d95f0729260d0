/*
 * Brings hover and press changes together in the virtual feedbackChanged(); the hover flag is set
 * before the call, so an override already reads the new state from hovering().
 */
#include "design/HoverButton.h"

namespace tovali {

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, [this] { feedbackChanged(); });
    connect(this, &QAbstractButton::released, this, [this] { feedbackChanged(); });
}

void HoverButton::enterEvent(QEnterEvent* e)
{
    m_hovering = true;
    feedbackChanged();
    QAbstractButton::enterEvent(e);
}

void HoverButton::leaveEvent(QEvent* e)
{
    m_hovering = false;
    feedbackChanged();
    QAbstractButton::leaveEvent(e);
}

} // namespace tovali
