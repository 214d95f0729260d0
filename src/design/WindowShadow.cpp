#include "design/WindowShadow.h"

#include "design/Corners.h"
#include "design/PainterScale.h"
#include "design/Style.h"

#include <QGraphicsBlurEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHash>
#include <QPainter>
#include <QPixmap>

#include <cmath>

namespace tovali::WindowShadow {

namespace {

int reach()
{
    return int(std::ceil(st::windowShadow.blur));
}

// A blurred rounded rectangle just large enough that its middle row and column look as they
// would on a surface of any size: drawn as nine pieces, it fits every surface.
struct Tile {
    QPixmap pixmap;
    int border = 0; // logical pixels from each side to the stretched middle
    qreal dpr = 1;
};

const Tile& tile(qreal radius, qreal dpr)
{
    static QHash<QPair<int, int>, Tile> cache;
    const QPair<int, int> key(qRound(radius * 100), qRound(dpr * 100));
    if (auto it = cache.constFind(key); it != cache.cend())
        return *it;
    const int e = reach();
    const int r = int(std::ceil(radius));
    // The straight part of each side must span the blur on both sides of the middle.
    const int body = 2 * (r + e) + 1;
    const int side = body + 2 * e;
    // Worked in device pixels throughout, so the blur is as fine as the screen.
    const int px = qRound(side * dpr);
    QImage shape(px, px, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.fillPath(Corners::path(QRectF(e, e, body, body), radius), Qt::black);
    }
    // Qt's own blur, through a scene: the one public door to it.
    QGraphicsScene scene;
    auto* item = scene.addPixmap(QPixmap::fromImage(shape));
    auto* blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(st::windowShadow.blur * dpr);
    blur->setBlurHints(QGraphicsBlurEffect::QualityHint);
    item->setGraphicsEffect(blur);
    QImage blurred(px, px, QImage::Format_ARGB32_Premultiplied);
    blurred.fill(Qt::transparent);
    {
        QPainter p(&blurred);
        scene.render(&p, QRectF(0, 0, px, px), QRectF(0, 0, px, px));
    }
    Tile t;
    t.pixmap = QPixmap::fromImage(blurred);
    t.border = e + r + e;
    t.dpr = dpr;
    return *cache.insert(key, t);
}

} // namespace

QMargins margins()
{
    const int e = reach();
    const int dy = int(std::ceil(st::windowShadow.offsetY));
    return QMargins(e, std::max(0, e - dy), e, e + dy);
}

void paint(QPainter& painter, const QRectF& surface, qreal radius, bool dark)
{
    const qreal dpr = painterScale(painter);
    const Tile& t = tile(radius, dpr);
    const int e = reach();
    const QRectF area = surface.adjusted(-e, -e, e, e).translated(0, st::windowShadow.offsetY);
    painter.save();
    painter.setOpacity(painter.opacity() *
                       (dark ? st::windowShadow.darkOpacity : st::windowShadow.lightOpacity));
    // Nine pieces: the corners as they are, the sides and the middle stretched.
    const qreal b = t.border;
    const qreal sb = b * t.dpr;
    const qreal sw = t.pixmap.width();
    const qreal xs[] = {area.left(), area.left() + b, area.right() - b, area.right()};
    const qreal ys[] = {area.top(), area.top() + b, area.bottom() - b, area.bottom()};
    const qreal sxs[] = {0, sb, sw - sb, sw};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF target(QPointF(xs[col], ys[row]), QPointF(xs[col + 1], ys[row + 1]));
            const QRectF source(QPointF(sxs[col], sxs[row]), QPointF(sxs[col + 1], sxs[row + 1]));
            if (target.width() > 0 && target.height() > 0)
                painter.drawPixmap(target, t.pixmap, source);
        }
    }
    painter.restore();
}

} // namespace tovali::WindowShadow
