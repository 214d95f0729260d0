#include "design/Symbols.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace tovali::Symbols {

namespace {

const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> t{
        {QStringLiteral("rectangle.stack"), QStringLiteral("edit-copy")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("gearshape"), QStringLiteral("emblem-system")},
        {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
        {QStringLiteral("ellipsis"), QStringLiteral("view-more-horizontal")},
        {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("view-refresh")},
        {QStringLiteral("pause.circle"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral("emblem-important")},
        {QStringLiteral("macwindow.on.rectangle"), QStringLiteral("focus-windows")},
        {QStringLiteral("arrow.down.circle"), QStringLiteral("go-down")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("object-rotate-right")},
        {QStringLiteral("power"), QStringLiteral("system-shutdown")},
        {QStringLiteral("return"), QStringLiteral("mail-reply-sender")},
    };
    return t;
}

} // namespace

QString resourceFor(const QString& symbol)
{
    const auto it = table().constFind(symbol);
    return it == table().cend() ? QString() : QStringLiteral(":/symbols/%1-symbolic.svg").arg(*it);
}

QStringList names()
{
    QStringList n = table().keys();
    n.sort();
    return n;
}

void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& color,
           qreal size)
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
