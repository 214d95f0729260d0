#include "design/Surfaces.h"

#include "design/Accessibility.h"
#include "design/Animated.h"
#include "design/Corners.h"
#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/Theme.h"
#include "design/WindowShadow.h"
#include "platform/Appearance.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tovali {

namespace {
// A shape's border is drawn inside its edge: half a line in from the outline.
QRectF inside(const QRectF& r, qreal width)
{
    return r.adjusted(width / 2, width / 2, -width / 2, -width / 2);
}
} // namespace

// Drawn above every child of the surface: clears the corners outside the rounded shape, puts
// the window's shadow back behind them, and draws the line along the edge, so a child that
// paints to the edge (a footer's fill) never squares a corner off or covers the line.
class SurfaceEdge : public QWidget {
    Q_OBJECT
public:
    explicit SurfaceEdge(ClassicSurface* surface) : QWidget(surface), m_surface(surface)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        Accessibility::markDecorative(this);
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ClassicSurface* m_surface;
};

void SurfaceEdge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const qreal radius = m_surface->radius();
    const qreal w = st::surface.borderWidth;
    if (m_surface->backdrop() == ClassicSurface::Backdrop::Shaped) {
        // Every pixel the X shape keeps is opaque, and the line is whole pixels along its
        // boundary: a blended edge would show dark specks without a compositor to blend it.
        const QColor line = MonoColors::line();
        const QColor surface = MonoColors::surface();
        const qreal a = line.alphaF();
        const QColor solid = QColor::fromRgbF(mix(surface.redF(), line.redF(), a),
                                              mix(surface.greenF(), line.greenF(), a),
                                              mix(surface.blueF(), line.blueF(), a));
        for (const QRect& r : Corners::edge(Corners::region(rect(), radius)))
            p.fillRect(r, solid);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath outside;
    outside.addRect(rect());
    outside.addPath(Corners::path(rect(), radius));
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(outside, Qt::black);
    if (m_surface->backdrop() == ClassicSurface::Backdrop::Shadow) {
        // Behind what is left: only the cleared corners take it.
        p.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        WindowShadow::paint(p, rect(), radius, MonoColors::dark());
    }
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(MonoColors::line(), w));
    p.drawRoundedRect(inside(rect(), w), radius - w / 2, radius - w / 2);
}

ClassicSurface::ClassicSurface(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    m_edge = new SurfaceEdge(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAttribute(Qt::WA_TranslucentBackground);
    followAppearance();
    connect(&Theme::appearance(), &Appearance::changed, this, [this] { update(); });
}

QBoxLayout* ClassicSurface::contentLayout() const
{
    return static_cast<QBoxLayout*>(layout());
}

void ClassicSurface::setBackdrop(Backdrop backdrop)
{
    if (backdrop == m_backdrop)
        return;
    m_backdrop = backdrop;
    update();
}

void ClassicSurface::followAppearance()
{
    // The root palette for plain widgets on the surface; it changes only when the appearance did.
    const QColor fg = MonoColors::fg();
    const QColor surface = MonoColors::surface();
    if (palette().color(QPalette::WindowText) == fg && palette().color(QPalette::Window) == surface)
        return;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, fg);
    p.setColor(QPalette::Text, fg);
    p.setColor(QPalette::Window, surface);
    setPalette(p);
}

bool ClassicSurface::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildAdded:
        // Children added later would stack above the edge.
        if (m_edge && static_cast<QChildEvent*>(event)->child() != m_edge)
            m_edge->raise();
        break;
    case QEvent::Resize:
        if (m_edge)
            m_edge->setGeometry(rect());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void ClassicSurface::paintEvent(QPaintEvent*)
{
    followAppearance();
    // The whole rectangle, opaque: the edge above the children cuts the corners.
    QPainter p(this);
    p.fillRect(rect(), MonoColors::surface());
}

Card::Card(const st::Card& style, QWidget* parent) : QWidget(parent), m_st(style)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

QBoxLayout* Card::contentLayout() const
{
    return static_cast<QBoxLayout*>(layout());
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(MonoColors::primary(m_st.fill));
    if (m_st.border > 0) {
        p.setPen(QPen(MonoColors::primary(m_st.border), 1));
        p.drawRoundedRect(inside(rect(), 1), m_st.radius, m_st.radius);
        return;
    }
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(rect()), m_st.radius, m_st.radius);
}

Hairline::Hairline(qreal inset, QWidget* parent) : QWidget(parent), m_inset(inset)
{
    setFixedHeight(int(st::hairline.height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(QRectF(m_inset, 0, width() - m_inset, st::hairline.height),
               MonoColors::primary(st::hairline.fill));
}

GlassGroup::GlassGroup(int spacing, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (spacing >= 0)
        layout->setSpacing(spacing);
}

QBoxLayout* GlassGroup::contentLayout() const
{
    return static_cast<QBoxLayout*>(layout());
}

} // namespace tovali

#include "Surfaces.moc"
