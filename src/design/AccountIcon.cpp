#include "design/AccountIcon.h"

#include "design/MonoColors.h"
#include "design/Style.h"
#include "platform/RegularFile.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QSvgRenderer>

namespace tovali::AccountIcon {

namespace {

// Proportions of the icon, as parts of its size.
struct Layout {
    qreal badge = 0.54;   // the badge's diameter
    qreal ring = 0.045;   // the light ring around it
    qreal appArea = 0.92; // the app's icon keeps a little air, as theme icons do
    qreal squareRadius = 0.2;
};
constexpr Layout kLayout{};
// An app's icon file bigger than this is not read.
constexpr qint64 kIconFileLimit = qint64(8) << 20;

void drawNeutralSquare(QPainter& p, const QRectF& area)
{
    p.setPen(Qt::NoPen);
    QLinearGradient fill(area.topLeft(), area.bottomLeft());
    fill.setColorAt(0, QColor(0xB8, 0xB5, 0xAE));
    fill.setColorAt(1, QColor(0x8E, 0x8B, 0x85));
    p.setBrush(fill);
    p.drawRoundedRect(area, area.width() * kLayout.squareRadius,
                      area.width() * kLayout.squareRadius);
}

// A file of someone else's as an image: a regular file within the limit only.
QImage imageFile(const QString& path, int size)
{
    const RegularFile::Read read = RegularFile::read(path, kIconFileLimit);
    if (!read.ok())
        return {};
    QImage image = QImage::fromData(read.bytes);
    if (image.isNull() && path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(read.bytes);
        if (!svg.isValid())
            return {};
        image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        svg.render(&p);
    }
    return image;
}

// The icon of that name in the hicolor theme of the data folders, in the data folders' order: the
// scalable one, else the smallest fixed size at least as big as asked for, else the biggest.
QImage hicolorIcon(const QString& name, int size)
{
    if (name.contains(u'/'))
        return {};
    const QStringList roots =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("icons/hicolor"), QStandardPaths::LocateDirectory);
    for (const QString& root : roots) {
        const QString svg =
            root + QStringLiteral("/scalable/apps/") + name + QStringLiteral(".svg");
        if (QFileInfo(svg).isFile())
            return imageFile(svg, size);
        int best = 0;
        for (const QString& dir : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const int n = dir.section(u'x', 0, 0).toInt();
            if (n <= 0 || !QFileInfo(root + u'/' + dir + QStringLiteral("/apps/") + name +
                                     QStringLiteral(".png"))
                               .isFile())
                continue;
            const bool better = best == 0 || (best < size ? n > best : (n >= size && n < best));
            if (better)
                best = n;
        }
        if (best > 0)
            return imageFile(root + QStringLiteral("/%1x%1/apps/").arg(best) + name +
                                 QStringLiteral(".png"),
                             size);
    }
    const QString pixmap = QStringLiteral("/usr/share/pixmaps/") + name + QStringLiteral(".png");
    return QFileInfo(pixmap).isFile() ? imageFile(pixmap, size) : QImage();
}

} // namespace

QImage draw(const QImage& appIcon, const QString& initials, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);

    const qreal inset = size * (1 - kLayout.appArea) / 2;
    const QRectF area(inset, inset, size - 2 * inset, size - 2 * inset);
    if (appIcon.isNull()) {
        drawNeutralSquare(p, area);
    } else {
        const QSizeF fitted = QSizeF(appIcon.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2),
                            fitted);
        p.drawImage(target,
                    appIcon.scaled(fitted.toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }

    // The badge in the lower right corner, its ring touching the icon's edges.
    const qreal d = size * kLayout.badge;
    const qreal ring = std::max(1.0, size * kLayout.ring);
    const QRectF outer(size - d, size - d, d, d);
    const QRectF disc = outer.adjusted(ring, ring, -ring, -ring);
    p.setPen(Qt::NoPen);
    p.setBrush(MonoColors::surface(false));
    p.drawEllipse(outer);
    p.setBrush(MonoColors::ink());
    p.drawEllipse(disc);

    // The initials as the list's avatar sets them, scaled down when too wide for the disc.
    const auto& s = st::avatar;
    QFont font = st::font(disc.width() * s.fontScale * 1.15, s.weight, 0);
    const QFontMetricsF metrics(font);
    const qreal width =
        std::max(metrics.horizontalAdvance(initials), metrics.tightBoundingRect(initials).width());
    const qreal room = disc.width() * s.textWidth;
    p.setFont(font);
    p.setPen(MonoColors::surface(false));
    p.save();
    if (width > room) {
        const qreal scale = room / width;
        p.translate(disc.center());
        p.scale(scale, scale);
        p.translate(-disc.center());
    }
    p.drawText(disc, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, initials);
    p.restore();
    p.end();
    return image;
}

QImage appIcon(const QString& iconNameOrPath, int size)
{
    if (iconNameOrPath.isEmpty())
        return {};
    if (QFileInfo(iconNameOrPath).isAbsolute())
        return imageFile(iconNameOrPath, size);
    // The desktop's icon theme when Qt knows one; hicolor, where every app installs its icon,
    // by hand otherwise (Qt looks nowhere without a theme name).
    if (const QIcon icon = QIcon::fromTheme(iconNameOrPath); !icon.isNull())
        return icon.pixmap(QSize(size, size)).toImage();
    return hicolorIcon(iconNameOrPath, size);
}

} // namespace tovali::AccountIcon
