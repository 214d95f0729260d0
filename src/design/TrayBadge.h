#pragma once

#include <QImage>
#include <QList>
#include <QString>

// The front account's initials as a badge over the tray icon. Trays never say what colour their
// panel is, so the badge takes the desktop's own light or dark scheme, and a ring of the
// scheme's background keeps it apart from the icon below.
namespace tovali::TrayBadge {

// The icon sizes trays ask for most.
inline constexpr int kSizes[] = {16, 22, 32};

// A square of the icon's size, transparent but for a filled disc in its lower-right corner
// holding the initials cut out of it, as the account's avatar draws them when it runs.
QImage render(const QString& initials, int size, bool dark);
// The badge at every size of kSizes, in that order.
QList<QImage> renderAll(const QString& initials, bool dark);

} // namespace tovali::TrayBadge
