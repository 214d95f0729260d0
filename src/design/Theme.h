#pragma once

#include <optional>

// The choice between the glass look and the classic look.
namespace tovali::Theme {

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
