#pragma once

#include <optional>

namespace tovali {
class Appearance;
class Defaults;
class DesktopWindows;
} // namespace tovali

// The choice between the glass look and the classic look, and what the look reads from the
// desktop.
namespace tovali::Theme {

// Handed over once by the application at start-up (none is owned). Until then (tests, the
// gallery) the appearance is a light one that follows only its override, windows get no desktop
// means beyond Qt's, and no preference is stored.
void setDesktop(Appearance* appearance, DesktopWindows* windows, const Defaults* defaults);
// The appearance every block reads when it paints.
Appearance& appearance();
// The desktop's window means, or nullptr.
DesktopWindows* desktopWindows();

// Set only by the snapshot tool: true asks for glass, false for classic, absent follows the
// user's setting.
std::optional<bool> override();
void setOverride(std::optional<bool> value);

// The glass test: the override when present, else glass unless "forceClassicTheme" is true.
// Evaluated afresh by every themed element when it is built.
bool glass();
// Whether this system has glass materials at all. Linux desktops offer none.
bool systemSupportsGlass();
// Whether a themed element draws its glass form: the test holds and the system can.
bool drawsGlass();

} // namespace tovali::Theme
