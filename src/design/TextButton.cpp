/*
 * Sizes a button to its text and leaves the drawing to TextButtonStyle, passing on the hover and
 * pressed state.
 */
#include "design/TextButton.h"

#include "design/ButtonStyles.h"
#include "design/Style.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tovali {

TextButton::TextButton(const QString& text, QWidget* parent) : HoverButton(parent)
{
    setText(text);
    setFont(st::font(st::textButton.fontSize, st::textButton.weight));
}

QSize TextButton::sizeHint() const
{
    // Padding counts on both sides: text 40 wide asks for 40 + 2 * 10 = 60.
    const qreal w = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * st::textButton.padding;
    return QSize(qCeil(w), qCeil(st::textButton.height));
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    TextButtonStyle::paint(p, rect(), text(), hovering(), isDown());
}

} // namespace tovali
