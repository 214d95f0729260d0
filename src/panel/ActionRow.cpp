/*
 * Paints a settings row as a symbol followed by a title, and leaves clicks, keys and the enabled
 * state to QAbstractButton.
 */
#include "panel/ActionRow.h"

#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/Symbols.h"
#include "panel/PanelStyle.h"

#include <QPainter>

namespace tovali {

ActionRow::ActionRow(Symbol symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    const auto& s = st::settingsPage;
    setText(title);
    setAccessibleName(title);
    setFont(st::font(s.titleSize, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(s.rowHeight);
}

QSize ActionRow::sizeHint() const
{
    return QSize(st::panel.width, st::settingsPage.rowHeight);
}

void ActionRow::paintEvent(QPaintEvent*)
{
    const auto& s = st::settingsPage;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so symbol and title dim together.
    if (!isEnabled())
        p.setOpacity(s.disabledOpacity);
    const QRectF frame(s.rowSide, 0, s.symbolFrame, height());
    Symbols::paint(p, frame, m_symbol, MonoColors::secondary(), s.symbolSize);
    const int left = s.rowSide + s.symbolFrame + s.symbolGap;
    // With a width of 300, sides of 12, a symbol frame of 20 and a gap of 8, the title starts at
    // 40 and gets 248.
    const QRect text(left, 0, std::max(0, width() - left - s.rowSide), height());
    p.setFont(font());
    p.setPen(MonoColors::primary());
    // The local rectangle hides the method of the same name, hence this->text().
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(this->text(), Qt::ElideRight, text.width()));
}

} // namespace tovali
