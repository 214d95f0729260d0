#include "design/Theme.h"

#include "platform/Appearance.h"
#include "platform/Defaults.h"

namespace tovali::Theme {

namespace {
std::optional<bool> g_override;
Appearance* g_appearance = nullptr;
DesktopWindows* g_windows = nullptr;
const Defaults* g_defaults = nullptr;
} // namespace

void setDesktop(Appearance* appearance, DesktopWindows* windows, const Defaults* defaults)
{
    g_appearance = appearance;
    g_windows = windows;
    g_defaults = defaults;
}

Appearance& appearance()
{
    static Appearance fixed; // lives until the process ends
    return g_appearance ? *g_appearance : fixed;
}

DesktopWindows* desktopWindows()
{
    return g_windows;
}

std::optional<bool> override()
{
    return g_override;
}

void setOverride(std::optional<bool> value)
{
    g_override = value;
}

bool glass()
{
    if (g_override)
        return *g_override;
    const bool forceClassic =
        g_defaults && g_defaults->boolForKey(QStringLiteral("forceClassicTheme"));
    return !forceClassic && systemSupportsGlass();
}

bool systemSupportsGlass()
{
    return false;
}

bool drawsGlass()
{
    return glass() && systemSupportsGlass();
}

} // namespace tovali::Theme
