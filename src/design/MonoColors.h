#pragma once

#include <QColor>

// The classic palette, resolved at paint time against the current appearance, and the
// hierarchical foreground styles every block draws with.
namespace tovali::MonoColors {

// The fixed ink of the light appearance, #1C1915.
QColor ink();

QColor surface(bool dark);
QColor fg(bool dark);
QColor line(bool dark);

// The same, for the appearance in force now.
QColor surface();
QColor fg();
QColor line();

// The foreground styles: primary is the surface's foreground at the given opacity; secondary
// and tertiary are quieter steps of it; background is the surface itself.
QColor primary(qreal opacity = 1.0);
QColor secondary();
QColor tertiary();
QColor background();

// A foreground style kept by a block and resolved each time it paints, so a switch between light
// and dark repaints it right.
enum class Tone { Primary, Secondary, Tertiary };
QColor tone(Tone tone);

bool dark();

} // namespace tovali::MonoColors
