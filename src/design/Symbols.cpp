#include "design/Symbols.h"

#include "design/PainterScale.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace tovali::Symbols {

QList<Symbol> all()
{
#define TOVALI_SYMBOL_VALUE(name, set, icon) Symbol::name,
    return {TOVALI_SYMBOLS(TOVALI_SYMBOL_VALUE)};
#undef TOVALI_SYMBOL_VALUE
}

QString resourceFor(Symbol symbol)
{
    switch (symbol) {
#define TOVALI_SYMBOL_FILE(name, set, icon)                                                        \
    case Symbol::name:                                                                             \
        return QStringLiteral(":/symbols/" #set "/" icon ".svg");
        TOVALI_SYMBOLS(TOVALI_SYMBOL_FILE)
#undef TOVALI_SYMBOL_FILE
    }
    return {};
}

namespace {

// The symbol's coverage at a pixel size, rendered once: paint runs on every frame of a hover.
const QImage& coverage(Symbol symbol, int px)
{
    static QHash<QPair<int, int>, QImage> cache;
    const QPair<int, int> key(int(symbol), px);
    if (auto it = cache.constFind(key); it != cache.cend())
        return *it;
    QImage mask(px, px, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QSvgRenderer renderer(resourceFor(symbol));
    if (renderer.isValid()) {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, px, px));
    }
    return *cache.insert(key, mask);
}

} // namespace

void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& color, qreal size)
{
    // Rendered at device resolution and tinted, so it stays crisp at any scale.
    const qreal dpr = painterScale(painter);
    const int px = qMax(1, qRound(size * dpr));
    QImage tinted(px, px, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(color);
    {
        QPainter p(&tinted);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, coverage(symbol, px));
    }
    tinted.setDevicePixelRatio(dpr);

    // Placed on whole device pixels: a symbol centred on a half pixel smears every edge over two.
    const qreal side = px / dpr;
    QPointF topLeft(rect.center().x() - side / 2, rect.center().y() - side / 2);
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.type() <= QTransform::TxScale) {
        const QPointF d = toDevice.map(topLeft);
        topLeft = toDevice.inverted().map(QPointF(std::round(d.x()), std::round(d.y())));
    }
    painter.drawImage(QRectF(topLeft, QSizeF(side, side)), tinted);
}

} // namespace tovali::Symbols
