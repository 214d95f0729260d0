#include "core/TrayTitle.h"

#include <QTextBoundaryFinder>

namespace tovali::TrayTitle {

QString shortened(const QString& name)
{
    constexpr int kWhole = 16;
    constexpr int kKept = 15;
    // Counted by grapheme: a flag or a skin-toned emoji is one character to the eye.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int count = 0;
    qsizetype cutAt = -1;
    while (finder.toNextBoundary() >= 0) {
        ++count;
        if (count == kKept)
            cutAt = finder.position();
        if (count > kWhole)
            return name.left(cutAt) + QStringLiteral("…");
    }
    return name;
}

} // namespace tovali::TrayTitle
