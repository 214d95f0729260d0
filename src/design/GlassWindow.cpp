#include "design/GlassWindow.h"

#include "design/KeyPanel.h"
#include "design/Motion.h"
#include "design/Theme.h"
#include "design/WindowShadow.h"
#include "platform/DesktopWindows.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace tovali {

namespace {

// The size the view wants: its hint within its limits, and the height its width asks for.
QSize fittingSize(QWidget* view)
{
    QSize s = view->sizeHint().expandedTo(view->minimumSize()).boundedTo(view->maximumSize());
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

GlassWindow::GlassWindow(qreal cornerRadius, bool nonactivating, QObject* parent)
    : QObject(parent), m_panel(new KeyPanel(nonactivating)), m_cornerRadius(cornerRadius)
{
    m_container = new QWidget(m_panel);
    followDesktop();
    syncLayers();
}

GlassWindow::~GlassWindow()
{
    delete m_panel;
}

void GlassWindow::setRoot(QWidget* view)
{
    // Linux has no glass material: the content stands on the classic surface.
    auto* surface = new ClassicSurface(m_cornerRadius, m_container);
    surface->contentLayout()->addWidget(view, 0, Qt::AlignTop);
    surface->contentLayout()->addStretch(1);
    if (m_root)
        m_root->removeEventFilter(this);
    delete m_host;
    m_host = surface;
    m_root = view;
    m_host->setGeometry(QRect(QPoint(0, 0), m_container->size()));
    m_host->show();
    followDesktop();
    view->installEventFilter(this);
    view->adjustSize();
    fit(fittingSize(view), false);
}

void GlassWindow::followDesktop()
{
    // A shadow where a compositor blends it; without one, the X server cuts the window to its
    // rounded shape. Offscreen there is no desktop, and neither.
    DesktopWindows* desktop = Theme::desktopWindows();
    const bool compositing = desktop && desktop->compositing();
    const bool shaped = desktop && !compositing;
    m_panel->setSurface(m_cornerRadius, compositing ? WindowShadow::margins() : QMargins(), shaped);
    if (m_host) {
        m_host->setBackdrop(compositing ? ClassicSurface::Backdrop::Shadow
                            : shaped    ? ClassicSurface::Backdrop::Shaped
                                        : ClassicSurface::Backdrop::Transparent);
    }
}

bool GlassWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The view's layout asks again whenever its content changes size.
    if (watched == m_root &&
        (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)) {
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

QRect GlassWindow::frame() const
{
    return m_panel->geometry().marginsRemoved(m_panel->shadowMargins());
}

void GlassWindow::fit(QSize size, bool animated)
{
    if (size.width() <= 1 || size.height() <= 1)
        return; // sizes seen during layout passes
    if (!m_panel->isVisible())
        followDesktop(); // a compositor may have come or gone since the window was last shown
    m_contentSize = size;
    const QRect surface(topLeft(size), size);
    const QRect target = surface.marginsAdded(m_panel->shadowMargins());
    // A fit starts only when the target changes: the sizes a running resize passes through come
    // back here from the view's layout, and restarting from each would creep towards the end.
    const bool moving = m_resize && m_resize->state() != QAbstractAnimation::Stopped;
    if (moving && m_resize->endValue().toRect() == target)
        return;
    if (!moving && m_panel->geometry() == target && m_container->size() == size)
        return;
    if (animated && m_panel->isVisible()) {
        if (!m_resize) {
            m_resize = new QPropertyAnimation(m_panel, "geometry", this);
            m_resize->setDuration(Motion::windowResizeMs);
            QEasingCurve curve(QEasingCurve::BezierSpline);
            curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
            m_resize->setEasingCurve(curve);
            connect(m_resize, &QPropertyAnimation::valueChanged, this, [this] { syncLayers(); });
            connect(m_resize, &QPropertyAnimation::finished, this, [this] { syncLayers(); });
        }
        m_resize->stop();
        m_resize->setStartValue(m_panel->geometry());
        m_resize->setEndValue(target);
        m_resize->start();
    } else {
        if (m_resize)
            m_resize->stop();
        m_panel->setGeometry(target);
    }
    syncLayers();
}

void GlassWindow::syncLayers()
{
    const QRect surface = m_panel->surfaceRect();
    if (m_container->geometry() != surface)
        m_container->setGeometry(surface);
    const QRect inner(QPoint(0, 0), surface.size());
    if (m_host && m_host->geometry() != inner)
        m_host->setGeometry(inner);
}

QString GlassWindow::layoutReport() const
{
    // The container is given as the surface sees it, whatever margin the shadow takes.
    const QRect container(QPoint(0, 0), m_container->size());
    return QStringLiteral("window %1 | container %2 | glass - | content %3 | visible %4")
        .arg(rectText(frame()), rectText(container),
             m_host ? rectText(m_host->geometry()) : QStringLiteral("-"),
             m_panel->isVisible() ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace tovali
