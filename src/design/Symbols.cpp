#include "design/Symbols.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace tovali::Symbols {

QList<Symbol> all()
{
#define TOVALI_SYMBOL_VALUE(name, icon) Symbol::name,
    return {TOVALI_SYMBOLS(TOVALI_SYMBOL_VALUE)};
#undef TOVALI_SYMBOL_VALUE
}

QString resourceFor(Symbol symbol)
{
    switch (symbol) {
#define TOVALI_SYMBOL_FILE(name, icon)                                                             \
    case Symbol::name:                                                                             \
        return QStringLiteral(":/symbols/" icon "-symbolic.svg");
        TOVALI_SYMBOLS(TOVALI_SYMBOL_FILE)
#undef TOVALI_SYMBOL_FILE
    }
    return {};
}

void paint(QPainter& painter, const QRectF& rect, Symbol symbol, const QColor& color, qreal size)
{
    const QString file = resourceFor(symbol);
    if (file.isEmpty())
        return;
    QSvgRenderer renderer(file);
    if (!renderer.isValid())
        return;
    // Rendered as a mask at device resolution, then tinted, so it stays crisp at any scale.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int px = qMax(1, qRound(size * dpr));
    QImage mask(px, px, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, px, px));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(mask.rect(), color);
    }
    mask.setDevicePixelRatio(dpr);
    const QRectF target(rect.center().x() - size / 2, rect.center().y() - size / 2, size, size);
    painter.drawImage(target, mask);
}

} // namespace tovali::Symbols
