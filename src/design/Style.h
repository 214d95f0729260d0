#pragma once

#include <QFont>

// Sizes and opacities of every block, in one place, as the blocks' paint code reads them.
// A point is one device-independent pixel; font sizes are pixel sizes.
namespace tovali::st {

struct Surface {
    qreal borderWidth = 1;
};
struct WindowShadow {
    // How far the shadow reaches past the surface, how far it falls below it, and how dark it is
    // at its darkest in each appearance.
    qreal blur = 22, offsetY = 8, lightOpacity = 0.26, darkOpacity = 0.55;
};
struct Card {
    qreal radius = 16, fill = 0.045, border = 0.07;
};
struct Hairline {
    qreal height = 1, fill = 0.08;
};
struct KeyCap {
    qreal fontSize = 11;
    QFont::Weight weight = QFont::Medium;
    qreal padding = 8, height = 20, radius = 7, fill = 0.05, border = 0.1;
};
struct Avatar {
    // The initials are set at fontScale × size, and scaled down where they would be wider than
    // textWidth × size: the circle's width a little above and below its middle, less some air.
    qreal fontScale = 0.36, tracking = -0.3, offFill = 0.06, offBorder = 0.14, textWidth = 0.74;
    QFont::Weight weight = QFont::DemiBold;
};
struct PageHeader {
    qreal spacing = 10, outer = 16, bottom = 10, titleGap = 1, minSpace = 8;
    qreal titleSize = 20, titleTracking = -0.45, titleSizeWithBack = 16,
          titleTrackingWithBack = -0.25;
    qreal subtitleSize = 12;
};
struct CircleButton {
    qreal diameter = 30, symbolSize = 13, pressed = 0.14, hovered = 0.09, rest = 0.05,
          border = 0.13;
};
struct TextButton {
    qreal fontSize = 13, padding = 10, height = 30, pressedOpacity = 0.6;
    QFont::Weight weight = QFont::Medium;
};
struct SoftButton {
    qreal fontSize = 13, padding = 14, pressed = 0.13, hovered = 0.09, rest = 0.06;
    QFont::Weight weight = QFont::Medium;
};
struct InkButton {
    qreal fontSize = 13.5, padding = 18, height = 38, pressedOpacity = 0.82, disabledOpacity = 0.28,
          pressedScale = 0.98;
    QFont::Weight weight = QFont::DemiBold;
};
struct GlassField {
    qreal fontSize = 15, padding = 16, height = 42, radius = 15, fill = 0.06, focusedBorder = 0.38,
          border = 0.12;
};
struct MonoToggle {
    qreal width = 32, height = 18, knobInset = 2, darkTintWhite = 0.62, offFill = 0.14;
    qreal lightTintR = 0.11, lightTintG = 0.098, lightTintB = 0.082;
};
struct ToggleRow {
    qreal spacing = 12, horizontal = 14, vertical = 11, lineGap = 2, titleSize = 13,
          detailSize = 11.5, minSpace = 8;
};
struct StepList {
    qreal numberSize = 11, circle = 22, circleFill = 0.06, circleBorder = 0.14;
    qreal connectorWidth = 1, connectorOpacity = 0.12;
    qreal spacing = 12, textSize = 13, textOpacity = 0.85, textTop = 2, stepGap = 14;
    QFont::Weight numberWeight = QFont::DemiBold;
};
struct SegmentedControl {
    qreal height = 28, radius = 8, inset = 2, thumbRadius = 6;
    qreal trackFill = 0.06, trackBorder = 0.1, thumbBorder = 0.14, focusBorder = 0.38;
    qreal fontSize = 12.5, padding = 12;
    QFont::Weight weight = QFont::Medium;
};

inline constexpr Surface surface{};
inline constexpr WindowShadow windowShadow{};
inline constexpr Card card{};
inline constexpr Hairline hairline{};
inline const KeyCap keyCap{};
inline const Avatar avatar{};
inline constexpr PageHeader pageHeader{};
inline constexpr CircleButton circleButton{};
inline const TextButton textButton{};
inline const SoftButton softButton{};
inline const InkButton inkButton{};
inline constexpr GlassField glassField{};
inline constexpr MonoToggle monoToggle{};
inline constexpr ToggleRow toggleRow{};
inline const StepList stepList{};
inline const SegmentedControl segmentedControl{};

// The system font at a pixel size (fractional sizes kept) and weight.
QFont font(qreal pixelSize, QFont::Weight weight = QFont::Normal, qreal tracking = 0);

} // namespace tovali::st
