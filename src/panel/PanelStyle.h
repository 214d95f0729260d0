/*
 * Gives each part of the panel a struct whose default member values are its measurements, and one
 * constexpr object of that struct to read them from. The structs share names with widget classes
 * such as ListPage, which works because they live in the nested st namespace; code reads the
 * lower-case objects, as in st::listPage.
 */
#pragma once

#include "design/Style.h"

#include <QFont>

// Sizes, spacings and opacities of the panel's pages, read by their layout and paint code.
namespace tovali::st {

struct Panel {
    int width = 360;
};

// sectionsSide is applied left and right, so a page 360 wide leaves 344 for headers and rows. The
// hint and error margins sit inside boxes that are hidden whole, so they take no room when unused.
struct ListPage {
    int headerButtonSpacing = 8;
    int sectionsSpacing = 2, sectionsSide = 8;
    int reopenSide = 12, reopenBelow = 10;
    int hintSide = 12, hintAbove = 8;
    int errorSide = 18, errorAbove = 10;
    int barAbove = 12;
};

struct SectionHeader {
    int side = 10, above = 10, below = 4;
    qreal nameSize = 12, countSize = 11.5;
};

struct AccountRow {
    int height = 56, leading = 10, trailing = 8, spacing = 4;
    int avatarSize = 38, avatarGap = 12, lineGap = 2, minSpace = 8;
    qreal radius = 16, frontFill = 0.085, hoverFill = 0.05;
    qreal nameSize = 14.5, nameTracking = -0.15, statusSize = 12;
    int accessorySize = 30;
    qreal menuSymbolSize = 13;
};

struct EmptyHint {
    int padding = 16, spacing = 12, textSpacing = 4;
    qreal titleSize = 14, bodySize = 12.5;
    // Designated initializers must follow the order in which Card declares its fields.
    Card card{.radius = 18, .fill = 0.05, .border = 0};
};

struct ErrorLine {
    int spacing = 6;
    qreal textSize = 12.5, symbolSize = 13;
};

struct SessionBar {
    int side = 16, vertical = 12, spacing = 10, lineGap = 1, buttonHeight = 28;
    qreal fill = 0.03, symbolSize = 13, titleSize = 12.5, detailSize = 11.5;
};

struct AddPage {
    int side = 22, above = 4, below = 22, spacing = 18;
    qreal avatarSize = 64;
    int textSpacing = 5;
    qreal nameSize = 17, nameTracking = -0.3, descriptionSize = 12.5;
    int pickerWidth = 220;
    int buttonSpacing = 8;
    qreal cancelHeight = 38;
};

struct SignInPage {
    int side = 22, above = 4, below = 18, spacing = 18;
    int accountSpacing = 14, accountTextSpacing = 3;
    qreal avatarSize = 52, nameSize = 17, nameTracking = -0.3, onceSize = 12.5;
    int noteSpacing = 10, notePadding = 12, noteSymbolDrop = 1;
    qreal noteSymbolSize = 13, noteTextSize = 12;
    Card noteCard{.radius = 14, .fill = 0.05, .border = 0};
    int buttonSpacing = 6;
};

struct ReopenCard {
    int padding = 16, spacing = 12, headSpacing = 12, textSpacing = 2, buttonSpacing = 8;
    Card card{.radius = 20, .fill = 0.06, .border = 0.08};
    qreal avatarSize = 34, titleSize = 14, bodySize = 12.5, notNowHeight = 38;
    qreal hiddenScale = 0.96;
};

struct SettingsPage {
    int side = 14, below = 16, spacing = 12, footerGap = 2;
    int rowSide = 14, rowHeight = 42, fixedRowHeight = 50;
    int symbolFrame = 18, symbolGap = 12, fixedTextSpacing = 2;
    qreal symbolSize = 12.5, titleSize = 13, detailSize = 11.5, footerSize = 11;
    // These repeat sums of the values above: textInset equals rowSide, and actionInset equals
    // rowSide + symbolFrame + symbolGap, 14 + 18 + 12 = 44. They are not computed, so changing one
    // of those means changing these by hand.
    qreal textInset = 14, actionInset = 44; // hairlines under text rows and under action rows
    qreal disabledOpacity = 0.4;
};

// Being inline, each object is one and the same in every source file that includes this header.
inline constexpr Panel panel{};
inline constexpr AddPage addPage{};
inline constexpr SignInPage signInPage{};
inline constexpr ReopenCard reopenCard{};
inline constexpr SettingsPage settingsPage{};
inline constexpr ListPage listPage{};
inline constexpr SectionHeader sectionHeader{};
inline constexpr AccountRow accountRow{};
inline constexpr EmptyHint emptyHint{};
inline constexpr ErrorLine errorLine{};
inline constexpr SessionBar sessionBar{};

} // namespace tovali::st
