#pragma once

#include <QFont>

// Sizes, spacings, fonts and opacities of the switcher window, in one place, as its paint and
// layout code reads them. A point is one device-independent pixel; font sizes are pixel sizes.
namespace tovali::st {

struct Switcher {
    // The window.
    qreal cornerRadius = 28;
    int width = 520;
    int fadeMs = 160;
    qreal topFraction = 0.2; // the top edge sits this share of the usable height below the top

    // The search row.
    int searchHeight = 62, searchMargin = 20, searchSpacing = 12;
    qreal searchSymbolSize = 17;
    qreal fieldFontSize = 20, fieldTracking = -0.3;

    // The line under it, inset on both sides.
    int hairlineInset = 14;

    // The list.
    int listMargin = 8, listSpacing = 2;
    qreal emptyFontSize = 13;
    int emptyMinHeight = 56;

    // A row: account or create.
    int rowHeight = 58, rowMargin = 12, rowSpacing = 14, textGap = 2;
    qreal rowRadius = 18, selectedFill = 0.09;
    qreal avatarSize = 40;
    qreal titleSize = 15, titleTracking = -0.2, subtitleSize = 12;
    QFont::Weight titleWeight = QFont::Medium;
    qreal returnSymbolSize = 12;
    // The create row's circle: a dashed line around the plus symbol.
    qreal createLineWidth = 1, createDash = 3, createLine = 0.2, plusSymbolSize = 14;

    // The footer.
    int footerHeight = 40, footerMargin = 20, footerSpacing = 14, hintSpacing = 5;
    qreal footerFill = 0.03, footerFontSize = 11.5;
};

inline const Switcher switcher{};

} // namespace tovali::st
