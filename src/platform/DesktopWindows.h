#pragma once

class QWidget;

namespace tovali::DesktopWindows {

// Whether a compositing manager runs, so windows may be translucent with real shadows.
bool compositing();
// Puts a top-level window on every desktop and out of the task bar and the pager; call before
// it is first shown. Does nothing where the desktop offers no means.
void showOnAllDesktops(QWidget* window);

} // namespace tovali::DesktopWindows
