#pragma once

#include "design/GlassWindow.h"
#include "design/OutsideClickMonitor.h"

#include <QList>
#include <QObject>
#include <QRect>

#include <functional>

namespace tovali {

// The tray's drop-down panel: placed at the tray item, faded in, closed by Escape, by an outside
// click or by switching away.
class MenuPanel : public QObject {
    Q_OBJECT
public:
    explicit MenuPanel(QObject* parent = nullptr);

    GlassWindow& window() { return m_window; }
    // Asked when Escape is pressed in the panel; true means handled and the panel stays.
    std::function<bool()> onEscape = [] { return false; };
    std::function<void()> onHide = [] {};

    // Places the panel at the tray item: its rectangle where the tray reports one, else the
    // point it was activated at (a 1 × 1 rectangle).
    void attach(std::function<QRect()> anchor);
    // Where the surface's top-left corner goes: centred on the item, kGap from the tray's edge,
    // and always inside the available area. An item outside the available area is on a panel at
    // that side, whose edge is the area's; one inside it has the panel under it in the upper half
    // of the area, above it in the lower half.
    static QPoint placement(const QRect& anchor, const QRect& available, QSize content);

    // A screen as Qt places windows on it: its geometry in Qt's coordinates and its scale.
    struct ScreenScale {
        QRect geometry;
        qreal scale;
    };
    // A point in the X server's pixels, as a tray gives it, in Qt's coordinates, which differ
    // where Qt scales its windows: each screen keeps its top-left corner there and its size is
    // divided by its scale.
    static QPoint fromDesktopPixels(QPoint point, const QList<ScreenScale>& screens);
    // The same over the application's screens.
    static QPoint fromDesktopPixels(QPoint point);

    void show();
    void hide();
    bool isShown() const;
    static constexpr int kEdge = 8;
    static constexpr int kGap = 6;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GlassWindow m_window;
    OutsideClickMonitor m_outsideClicks;
    bool m_keyMonitor = false;
};

} // namespace tovali
