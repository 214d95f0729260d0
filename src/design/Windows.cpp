/*
 * Builds the frameless tray panel from a bare top-level window, a host that keeps that window
 * fitted to one view, and a watcher for lost activation. A size change in the view is caught by an
 * event filter, measured on a later event-loop turn and passed to fit, which asks the topLeft
 * callback for a position and then moves the window at once or by animation. MenuPanel supplies
 * that callback, so attach and setRoot belong before show. Showing starts the deactivation watcher
 * and an application-wide key filter, and hiding ends both.
 */
#include "design/Windows.h"

#include "design/Surfaces.h"
#include "design/Theme.h"
#include "platform/DesktopWindows.h"

#include <QApplication>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRegion>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace tovali {

namespace {

// The size the view wants: its hint within its limits, and the height its width asks for.
QSize fittingSize(QWidget* view)
{
    QSize s = view->sizeHint().expandedTo(view->minimumSize()).boundedTo(view->maximumSize());
    // For such views the hint's height is replaced by the one the final width needs, so wrapped
    // text is measured at the width it will get.
    if (view->hasHeightForWidth())
        s.setHeight(std::max(view->heightForWidth(s.width()), view->minimumHeight()));
    return s;
}

QString rectText(const QRect& r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height());
}

} // namespace

KeyPanel::KeyPanel(bool nonactivating, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Set for panels that must leave the keyboard with the window the user is in; MenuPanel passes
    // false.
    setAttribute(Qt::WA_ShowWithoutActivating, nonactivating);
    // Closing a panel must not count as closing the last window, which would end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(10, 10);
}

QList<KeyPanel*> KeyPanel::visiblePanels()
{
    QList<KeyPanel*> panels;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* panel = qobject_cast<KeyPanel*>(w); panel && panel->isVisible())
            panels.append(panel);
    }
    return panels;
}

void KeyPanel::showEvent(QShowEvent* e)
{
    // Qt has created the native window by the time it sends the show event, so there is a handle
    // to pass on.
    if (DesktopWindows* desktop = Theme::desktopWindows())
        desktop->showOnAllDesktops(windowHandle());
    QWidget::showEvent(e);
}

void KeyPanel::resizeEvent(QResizeEvent* e)
{
    // Without a compositing manager there is no alpha channel: shape the window instead.
    DesktopWindows* desktop = Theme::desktopWindows();
    // GlassWindow sets the radius after construction; at 0 the window keeps its rectangle.
    // Compositing is asked about at each resize, so a change takes effect at the next one.
    if (m_radius > 0 && desktop && !desktop->compositing()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    QWidget::resizeEvent(e);
}

GlassWindow::GlassWindow(qreal cornerRadius, bool nonactivating, QObject* parent)
    : QObject(parent), m_panel(new KeyPanel(nonactivating)), m_cornerRadius(cornerRadius)
{
    m_panel->m_radius = cornerRadius;
    m_container = new QWidget(m_panel);
    m_container->setGeometry(m_panel->rect());
}

GlassWindow::~GlassWindow()
{
    // The panel has no parent widget, so it is deleted by hand; the container, the surface and the
    // hosted view go with it as its children.
    delete m_panel;
}

void GlassWindow::setRoot(QWidget* view)
{
    // Linux has no glass material: the content stands on the classic surface.
    auto* surface = new ClassicSurface(m_cornerRadius, m_container);
    // This moves the view to the new surface before the old host is deleted below, so setting the
    // same view again does not destroy it.
    surface->contentLayout()->addWidget(view, 0, Qt::AlignTop);
    // The stretch takes any spare height, so the view stays at the top while the window is taller
    // than it.
    surface->contentLayout()->addStretch(1);
    if (m_root)
        m_root->removeEventFilter(this);
    delete m_host;
    m_host = surface;
    m_root = view;
    m_host->setGeometry(m_container->rect());
    m_host->show();
    view->installEventFilter(this);
    view->adjustSize();
    fit(fittingSize(view), false);
}

bool GlassWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The view's layout asks again whenever its content changes size.
    if (watched == m_root &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
        // Measuring waits until the layout pass that sent the event is over. By then the view may
        // have been deleted or replaced, so m_root is read again inside the call.
        QPointer<GlassWindow> self(this);
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->m_root)
                    self->fit(fittingSize(self->m_root), true);
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void GlassWindow::fit(QSize size, bool animated)
{
    if (size.width() <= 1 || size.height() <= 1)
        return; // sizes seen during layout passes
    m_contentSize = size;
    const QPoint p = topLeft(size);
    const QRect target(p.x(), p.y(), size.width(), size.height());
    // The container is compared too, because it can lag behind a panel that already has the target
    // geometry.
    if (m_panel->geometry() == target && m_container->size() == target.size())
        return;
    if (animated && m_panel->isVisible()) {
        if (!m_resize) {
            m_resize = new QPropertyAnimation(m_panel, "geometry", this);
            m_resize->setDuration(kResizeMs);
            QEasingCurve curve(QEasingCurve::BezierSpline);
            curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
            m_resize->setEasingCurve(curve);
            connect(m_resize, &QPropertyAnimation::valueChanged, this, [this] { syncLayers(); });
            connect(m_resize, &QPropertyAnimation::finished, this, [this] { syncLayers(); });
        }
        m_resize->stop();
        // Starting from the present geometry lets a resize that interrupts another continue from
        // where the window is, without a jump.
        m_resize->setStartValue(m_panel->geometry());
        m_resize->setEndValue(target);
        m_resize->start();
    } else {
        // A running animation would overwrite the geometry set here at its next step.
        if (m_resize)
            m_resize->stop();
        m_panel->setGeometry(target);
    }
    syncLayers();
}

void GlassWindow::syncLayers()
{
    // No layout manages these two layers, so each change of the panel's size is copied to them by
    // hand.
    const QRect inner(QPoint(0, 0), m_panel->size());
    if (m_container->geometry() != inner)
        m_container->setGeometry(inner);
    if (m_host && m_host->geometry() != inner)
        m_host->setGeometry(inner);
}

QString GlassWindow::layoutReport() const
{
    return QStringLiteral("window %1 | container %2 | glass - | content %3 | visible %4")
        .arg(rectText(m_panel->geometry()), rectText(m_container->geometry()),
             m_host ? rectText(m_host->geometry()) : QStringLiteral("-"),
             m_panel->isVisible() ? QStringLiteral("true") : QStringLiteral("false"));
}

void OutsideClickMonitor::start(QWidget* window, std::function<void()> action)
{
    // Drops the earlier window's filter and the earlier connection, so a repeated start never
    // leaves two watches.
    stop();
    m_window = window;
    m_action = std::move(action);
    if (m_window)
        m_window->installEventFilter(this);
    m_state = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                      [this](Qt::ApplicationState state) {
                          if (state != Qt::ApplicationActive)
                              fire();
                      });
}

void OutsideClickMonitor::stop()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    disconnect(m_state);
    m_action = nullptr;
}

void OutsideClickMonitor::fire()
{
    // Handled after the event that caused it has finished.
    QPointer<OutsideClickMonitor> self(this);
    // One switch away can queue this twice, by window and by application. If the first action
    // calls stop, the second finds m_action empty and does nothing.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->m_action)
                self->m_action();
        },
        Qt::QueuedConnection);
}

bool OutsideClickMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowDeactivate)
        fire();
    return QObject::eventFilter(watched, event);
}

MenuPanel::MenuPanel(QObject* parent) : QObject(parent), m_window(26, false) {}

QPoint MenuPanel::placement(const QRect& anchor, const QRect& available, QSize content)
{
    const int w = content.width();
    const int h = content.height();
    const qreal centre = anchor.x() + anchor.width() / 2.0;
    // For example, an item at x 1880, 24 wide, has its centre at 1892; a 300 wide panel would
    // start at 1742, but a 1920 wide area starting at 0 limits it to 1920 - 300 - 8 = 1612.
    int x = int(std::floor(centre - w / 2.0));
    x = std::max(x, available.left() + kEdge);
    x = std::min(x, available.left() + available.width() - w - kEdge); // the right limit wins
    const bool trayAbove = anchor.center().y() < available.center().y();
    int y = trayAbove ? anchor.bottom() + kGap : anchor.top() - kGap - h;
    y = std::min(y, available.top() + available.height() - h);
    // Applied last, so a panel taller than the area keeps its top edge visible.
    y = std::max(y, available.top());
    return QPoint(x, y);
}

void MenuPanel::attach(std::function<QRect()> anchor)
{
    // The anchor is asked at each fit, so the panel follows a tray item that has moved.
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
    // Places the panel afresh before it appears; without content the size is empty and fit returns
    // early.
    m_window.fit(m_window.contentSize(), false);
    // Transparent before it is shown, so no opaque frame flashes ahead of the fade.
    panel->setWindowOpacity(0);
    panel->show();
    panel->raise();
    panel->activateWindow();
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
    fade->setDuration(kFadeMs);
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
        // Key presses go to the focused child, not to the panel, so the filter sits on the
        // application.
        qApp->installEventFilter(this);
        m_keyMonitor = true;
    }
}

void MenuPanel::hide()
{
    // Stopped before the panel hides, so the deactivation that hiding causes does not call hide
    // again.
    m_outsideClicks.stop();
    if (m_keyMonitor) {
        qApp->removeEventFilter(this);
        m_keyMonitor = false;
    }
    KeyPanel* panel = m_window.panel();
    // A repeated hide ends here, so onHide runs once for each time the panel was visible.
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
    // An application filter also sees the key on its way through the native window object, which
    // is no widget and is let pass.
    auto* widget = qobject_cast<QWidget*>(watched);
    KeyPanel* panel = m_window.panel();
    // Only Escape pressed in this panel, while it is the window in front.
    if (key->key() != Qt::Key_Escape || !widget || widget->window() != panel ||
        !panel->isActiveWindow())
        return QObject::eventFilter(watched, event);
    if (!onEscape || !onEscape())
        hide();
    // Escape is consumed whether onEscape handled it or the panel closed, so no widget acts on it
    // again.
    return true;
}

} // namespace tovali
