#include "design/MenuPanel.h"

#include "design/KeyPanel.h"
#include "design/Motion.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScreen>
#include <QtMath>

#include <cmath>

namespace tovali {

MenuPanel::MenuPanel(QObject* parent) : QObject(parent), m_window(26, false) {}

QPoint MenuPanel::placement(const QRect& anchor, const QRect& available, QSize content)
{
    const int w = content.width();
    const int h = content.height();
    // The available area's edges as the lines just outside it (QRect's right() and bottom() are
    // its last column and row).
    const int top = available.top();
    const int bottom = available.top() + available.height();
    const int left = available.left();
    const int right = available.left() + available.width();
    const QPointF centre(anchor.x() + anchor.width() / 2.0, anchor.y() + anchor.height() / 2.0);
    // Centred on the item along the tray, held kEdge inside the available area; the far limit is
    // applied last, so content larger than the area is pinned to that side.
    const auto along = [](qreal middle, int size, int from, int to) {
        int at = int(std::floor(middle - size / 2.0));
        at = std::max(at, from + kEdge);
        return std::min(at, to - size - kEdge);
    };

    // An item outside the available area is on a panel the desktop keeps clear, and the tray's
    // edge is that area's edge, wherever on the panel the item was clicked or however tall the
    // item is: the gap is kGap whole pixels from it.
    if (centre.y() < top)
        return QPoint(along(centre.x(), w, left, right), top + kGap);
    if (centre.y() >= bottom)
        return QPoint(along(centre.x(), w, left, right), bottom - kGap - h);
    if (centre.x() < left)
        return QPoint(left + kGap, along(centre.y(), h, top, bottom));
    if (centre.x() >= right)
        return QPoint(right - kGap - w, along(centre.y(), h, top, bottom));

    // A tray inside the available area: under the item when it is in the upper half, above it
    // otherwise, kGap from its own edge, and inside the area.
    const int x = along(centre.x(), w, left, right);
    const bool trayAbove = centre.y() < available.top() + available.height() / 2.0;
    int y = trayAbove ? anchor.y() + anchor.height() + kGap : anchor.y() - kGap - h;
    y = std::min(y, bottom - h);
    y = std::max(y, top);
    return QPoint(x, y);
}

QPoint MenuPanel::fromDesktopPixels(QPoint point, const QList<ScreenScale>& screens)
{
    for (const ScreenScale& s : screens) {
        const QPoint origin = s.geometry.topLeft();
        const QRect native(origin, QSize(qCeil(s.geometry.width() * s.scale),
                                         qCeil(s.geometry.height() * s.scale)));
        if (native.contains(point)) {
            const QPointF inside = QPointF(point - origin) / s.scale;
            return origin + QPoint(int(std::floor(inside.x())), int(std::floor(inside.y())));
        }
    }
    return point;
}

QPoint MenuPanel::fromDesktopPixels(QPoint point)
{
    QList<ScreenScale> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->devicePixelRatio()});
    return fromDesktopPixels(point, screens);
}

void MenuPanel::attach(std::function<QRect()> anchor)
{
    m_window.topLeft = [anchor](QSize size) {
        const QRect a = anchor ? anchor() : QRect();
        if (!a.isValid())
            return QPoint(0, 0);
        QScreen* screen = QGuiApplication::screenAt(a.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        return placement(a, available, size);
    };
}

bool MenuPanel::isShown() const
{
    return m_window.panel()->isVisible();
}

void MenuPanel::show()
{
    KeyPanel* panel = m_window.panel();
    m_window.fit(m_window.contentSize(), false);
    panel->setWindowOpacity(0);
    panel->show();
    panel->raise();
    panel->activateWindow();
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
    fade->setDuration(Motion::panelFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);

    QPointer<MenuPanel> self(this);
    m_outsideClicks.start(panel, [self] {
        // An alert of Tovali's own is up: the click or the switch belongs to it.
        if (self && !QApplication::activeModalWidget())
            self->hide();
    });
    if (!m_keyMonitor) {
        qApp->installEventFilter(this);
        m_keyMonitor = true;
    }
}

void MenuPanel::hide()
{
    m_outsideClicks.stop();
    if (m_keyMonitor) {
        qApp->removeEventFilter(this);
        m_keyMonitor = false;
    }
    KeyPanel* panel = m_window.panel();
    if (!panel->isVisible())
        return;
    panel->hide();
    if (onHide)
        onHide();
}

bool MenuPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    KeyPanel* panel = m_window.panel();
    // Only Escape pressed in this panel, while it is the window in front.
    if (key->key() != Qt::Key_Escape || !widget || widget->window() != panel ||
        !panel->isActiveWindow())
        return QObject::eventFilter(watched, event);
    if (!onEscape || !onEscape())
        hide();
    return true;
}

} // namespace tovali
