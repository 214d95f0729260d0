#pragma once

#include <QImage>
#include <QString>

namespace tovali {

// The icon of an account's own menu entry: the app's icon with the account's initials in a badge
// in the lower right corner, drawn as the list's avatar of a running account (ink disc, letters
// cut out), with a light ring so it reads on dark and light backgrounds alike.
namespace AccountIcon {

// size × size pixels. appIcon is the app's own icon at any size; a null image gives a neutral
// rounded square in its place. initials as the account's avatar shows them.
QImage draw(const QImage& appIcon, const QString& initials, int size);

// The app's icon as a desktop entry names it: a file path, or a name looked up in the icon theme
// (hicolor included). Null when neither gives an image.
QImage appIcon(const QString& iconNameOrPath, int size);

} // namespace AccountIcon

} // namespace tovali
