#include "design/TrayBadge.h"

#include "design/MonoColors.h"

#include <QFont>
#include <QPainter>

namespace tovali::TrayBadge {

QImage render(const QString& initials, int size, bool dark)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size <= 0)
        return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Slightly more than a quarter of the icon, so that two letters stay legible at 16 px.
    const qreal diameter = size * 0.62;
    const qreal ring = std::max(1.0, size / 16.0);
    const QRectF disc(size - diameter, size - diameter, diameter, diameter);
    p.setPen(Qt::NoPen);
    p.setBrush(MonoColors::surface(dark));
    p.drawEllipse(disc);
    p.setBrush(MonoColors::fg(dark));
    p.drawEllipse(disc.adjusted(ring, ring, -ring, -ring));

    QFont font;
    font.setBold(true);
    font.setPixelSize(std::max(5, int(diameter * (initials.size() > 1 ? 0.42 : 0.55))));
    font.setHintingPreference(QFont::PreferFullHinting);
    p.setFont(font);
    p.setPen(MonoColors::surface(dark));
    p.drawText(disc, Qt::AlignCenter, initials);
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
