#include "design/GlassWindow.h"

#include "design/KeyPanel.h"
#include "design/Surfaces.h"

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
    m_panel->setCornerRadius(cornerRadius);
    m_container = new QWidget(m_panel);
    m_container->setGeometry(m_panel->rect());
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

} // namespace tovali
