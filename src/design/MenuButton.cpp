/*
 * Leaves the menu's handling to QToolButton and replaces only its look, within a fixed square
 * whose side is rounded up to whole pixels.
 */
#include "design/MenuButton.h"

#include "design/ButtonStyles.h"
#include "design/Style.h"

#include <QPainter>

namespace tovali {

MenuButton::MenuButton(Symbol symbol, QWidget* parent) : QToolButton(parent), m_symbol(symbol)
{
    // Round ends: the focus ring follows them.
    setProperty("focusCapsule", true);
    // The menu opens on the press itself, without triggering the button's own action.
    setPopupMode(QToolButton::InstantPopup);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

QSize MenuButton::sizeHint() const
{
    const int d = qCeil(st::circleButton.diameter);
    return QSize(d, d);
}

void MenuButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    MenuButtonStyle::paint(p, rect(), m_symbol);
}

} // namespace tovali
