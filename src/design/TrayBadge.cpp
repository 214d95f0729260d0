#include "design/TrayBadge.h"

#include "design/MonoColors.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovali::TrayBadge {

namespace {

// Proportions of the icon's size.
constexpr qreal kCornerRadius = 0.26;
// The surface-coloured edge: a pixel at 16 px, more at larger sizes.
constexpr qreal kEdge = 1.0 / 16.0;
// The letters' height: one letter larger than two.
constexpr qreal kOneLetter = 0.70;
constexpr qreal kTwoLetters = 0.52;
// The widest the letters may be, of the fill's width.
constexpr qreal kMaxTextWidth = 0.86;

} // namespace

QImage render(const QString& initials, int size, bool dark)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size <= 0)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QRectF whole(0, 0, size, size);
    const qreal edge = std::max(1.0, std::round(size * kEdge));
    const QRectF fill = whole.adjusted(edge, edge, -edge, -edge);
    p.setPen(Qt::NoPen);
    p.setBrush(MonoColors::surface(dark));
    p.drawRoundedRect(whole, size * kCornerRadius, size * kCornerRadius);
    p.setBrush(MonoColors::fg(dark));
    const qreal inner = std::max(0.0, size * kCornerRadius - edge);
    p.drawRoundedRect(fill, inner, inner);

    // As large as the letters fit; bold, so they keep their strokes at 16 px.
    QFont font;
    font.setBold(true);
    font.setPixelSize(
        std::max(6, int(std::round(size * (initials.size() > 1 ? kTwoLetters : kOneLetter)))));
    font.setHintingPreference(QFont::PreferFullHinting);
    const qreal width = QFontMetricsF(font).horizontalAdvance(initials);
    const qreal maxWidth = fill.width() * kMaxTextWidth;
    if (width > maxWidth)
        font.setPixelSize(std::max(5, int(font.pixelSize() * maxWidth / width)));
    p.setFont(font);
    p.setPen(MonoColors::surface(dark));
    p.drawText(fill, Qt::AlignCenter, initials);
    return image;
}

QList<QImage> renderAll(const QString& initials, bool dark)
{
    QList<QImage> images;
    for (int size : kSizes)
        images.append(render(initials, size, dark));
    return images;
}

} // namespace tovali::TrayBadge
