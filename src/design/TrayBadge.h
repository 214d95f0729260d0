#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The front account's initials as the tray icon itself, drawn at the icon's full size: trays
// draw an overlay icon as a dot of a few pixels or not at all, and many draw no label. Trays
// never say what colour their panel is, so the shape takes the desktop's light or dark scheme
// like the account's avatar when it runs (a filled shape, the letters in the surface colour),
// and an edge of the surface colour keeps the shape apart from a panel of the fill's colour.
namespace tovali::TrayBadge {

// The icon sizes trays ask for most.
inline constexpr int kSizes[] = {16, 22, 24, 32};

// A square of the given size holding a rounded square filled in the scheme's ink with the
// initials set in its surface colour, as large as they fit.
QImage render(const QString& initials, int size, bool dark);
// The icon at every size of kSizes, in that order.
QList<QImage> renderAll(const QString& initials, bool dark);

} // namespace tovali::TrayBadge
