#include "design/Style.h"

#include <QGuiApplication>
#include <QScreen>

namespace tovali::st {

QFont font(qreal pixelSize, QFont::Weight weight, qreal tracking)
{
    QFont f = QGuiApplication::font();
    if (qFuzzyCompare(pixelSize, qRound(pixelSize))) {
        f.setPixelSize(qRound(pixelSize));
    } else {
        // QFont takes whole pixels only; a point size at the screen's logical DPI is exact.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
        f.setPointSizeF(pixelSize * 72.0 / dpi);
    }
    f.setWeight(weight);
    if (tracking != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}

} // namespace tovali::st
