#include "design/Theme.h"

#include "core/UserDefaults.h"

namespace tovali::Theme {

namespace {
std::optional<bool> g_override;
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
    return !UserDefaults::standard().boolForKey(QStringLiteral("forceClassicTheme")) &&
           systemSupportsGlass();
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
