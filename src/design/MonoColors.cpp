/*
 * Derives the palette from two base colours, foreground and surface, by picking the light or dark
 * side and then scaling alpha. The overloads without a parameter ask the theme on each call and
 * store nothing, so a caller that keeps a returned QColor still holds the old appearance after a
 * switch.
 */
#include "design/MonoColors.h"

#include "design/Theme.h"
#include "platform/Appearance.h"

namespace tovali::MonoColors {

namespace {
constexpr qreal kLineOpacity = 0.13;
constexpr qreal kSecondaryOpacity = 0.55;
constexpr qreal kTertiaryOpacity = 0.32;
constexpr qreal kDarkSurfaceGrey = 0.043;

QColor withOpacity(QColor c, qreal opacity)
{
    // Multiplies rather than replaces, so a colour that is already translucent stays in
    // proportion: alpha 0.5 at opacity 0.55 becomes 0.275.
    c.setAlphaF(c.alphaF() * opacity);
    return c;
}
} // namespace

QColor ink()
{
    return QColor(0x1C, 0x19, 0x15);
}

QColor surface(bool dark)
{
    return dark ? QColor::fromRgbF(kDarkSurfaceGrey, kDarkSurfaceGrey, kDarkSurfaceGrey)
                : QColor(0xF7, 0xF5, 0xF0);
}

QColor fg(bool dark)
{
    return dark ? QColor(Qt::white) : ink();
}

QColor line(bool dark)
{
    return withOpacity(fg(dark), kLineOpacity);
}

bool dark()
{
    return Theme::appearance().isDark();
}

QColor surface()
{
    return surface(dark());
}
QColor fg()
{
    return fg(dark());
}
QColor line()
{
    return line(dark());
}
QColor primary(qreal opacity)
{
    return withOpacity(fg(), opacity);
}
QColor secondary()
{
    return primary(kSecondaryOpacity);
}
QColor tertiary()
{
    return primary(kTertiaryOpacity);
}
QColor background()
{
    return surface();
}
QColor tone(Tone tone)
{
    switch (tone) {
    case Tone::Primary:
        return primary();
    case Tone::Secondary:
        return secondary();
    case Tone::Tertiary:
        return tertiary();
    }
    return primary();
}

} // namespace tovali::MonoColors
