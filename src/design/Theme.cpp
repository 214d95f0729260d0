/*
 * Holds the process-wide state behind the look: the desktop objects handed in by setDesktop and an
 * optional override. Painting code reads the appearance through appearance(), which falls back to
 * a fixed one, and whichever is used gets hooked so that its change repaints the windows.
 */
#include "design/Theme.h"

#include "platform/Appearance.h"
#include "platform/Defaults.h"

#include <QApplication>
#include <QWidget>

namespace tovali::Theme {

namespace {
std::optional<bool> g_override;
Appearance* g_appearance = nullptr;
DesktopWindows* g_windows = nullptr;
const Defaults* g_defaults = nullptr;

// Every block resolves its colours when it paints, so a change of appearance only has to repaint
// every window.
void repaintOnChange(Appearance& appearance)
{
    // The mark on the object itself keeps repeated calls, such as each use of the fallback, from
    // connecting again.
    const char* const kHooked = "tovaliRepaintsWindows";
    if (appearance.property(kHooked).toBool())
        return;
    appearance.setProperty(kHooked, true);
    QObject::connect(&appearance, &Appearance::changed, &appearance, [] {
        // The widget list belongs to QApplication, so nothing is repainted under another kind of
        // application or none.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        for (QWidget* window : QApplication::topLevelWidgets())
            window->update();
    });
}
} // namespace

void setDesktop(Appearance* appearance, DesktopWindows* windows, const Defaults* defaults)
{
    g_appearance = appearance;
    g_windows = windows;
    g_defaults = defaults;
    if (appearance)
        repaintOnChange(*appearance);
}

Appearance& appearance()
{
    static Appearance fixed; // lives until the process ends
    if (g_appearance)
        return *g_appearance;
    repaintOnChange(fixed);
    return fixed;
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
    // An override of true makes glass() true, yet this stays false while systemSupportsGlass()
    // returns false.
    return glass() && systemSupportsGlass();
}

} // namespace tovali::Theme
