#pragma once

#include <QtGlobal>

// Sizes of the update window and its progress line, as their paint and layout code read them.
namespace tovali::st {

struct UpdateWindow {
    qreal width = 520, radius = 22, outer = 16, gap = 12, bottom = 16;
    qreal notesMaxHeight = 240, notesMinHeight = 18, notesPadding = 14, notesFontSize = 13;
    // Headings in the notes: the largest two levels, the rest, and the space above each.
    qreal notesHeadingSize = 14.5, notesSubheadingSize = 13, notesHeadingGap = 8;
    qreal notesIndent = 16, notesParagraphGap = 4;
    qreal messageFontSize = 12.5, symbolSize = 14, buttonSpacing = 8, softButtonHeight = 38;
};
struct ProgressLine {
    qreal height = 6, track = 0.09, fill = 0.85;
    // The sliding part of a line that knows no total: its share of the width, and one sweep.
    qreal sweepShare = 0.3;
    int sweepMs = 1400;
};

inline constexpr UpdateWindow updateWindow{};
inline constexpr ProgressLine progressLine{};

} // namespace tovali::st
