#pragma once

#include <QMargins>
#include <QtGlobal>

class QRegion;
class QWindow;

namespace tovali {

// What Tovali's own windows need from the desktop beyond what Qt offers.
class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;

    // Whether a compositing manager runs, so windows may be translucent with real shadows.
    virtual bool compositing() const = 0;
    // Puts a top-level window on every desktop, above others, and out of the task bar and the
    // pager; call before it is first shown. Does nothing where the desktop offers no means.
    virtual void showOnAllDesktops(QWindow* window) = 0;
    // Lets the pointer reach the window only inside the region (window coordinates, in
    // device-independent pixels): a click elsewhere, on a shadow drawn into the window's margin,
    // goes to what is below. Call after each resize. Does nothing where the desktop offers no
    // means.
    virtual void setInputRegion(QWindow* window, const QRegion& region) = 0;
    // Tells the desktop that the margin around the window (window coordinates, in
    // device-independent pixels) holds a shadow it draws itself, not the window: the window
    // manager then places the part inside the margin, and keeps that part, not the shadow, within
    // the work area. Call whenever the margin changes; an empty margin withdraws it. Does nothing
    // where the desktop offers no means.
    virtual void setShadowMargins(QWindow* window, const QMargins& margins)
    {
        Q_UNUSED(window);
        Q_UNUSED(margins);
    }
    // Gives one of Tovali's own windows, just shown, the keyboard focus as the answer to a user's
    // action at userTime, in the desktop's clock (HotKeys::pressTime); 0 stands for now,
    // for actions the desktop has not timed (a request from the command line). Window managers
    // with focus-stealing prevention let a window through only with such a time.
    virtual void activateOwnWindow(QWindow* window, quint32 userTime) = 0;
};

} // namespace tovali
