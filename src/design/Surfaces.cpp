#include "design/Surfaces.h"

#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/Theme.h"
#include "platform/Appearance.h"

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

ClassicSurface::ClassicSurface(qreal radius, QWidget* parent) : QWidget(parent), m_radius(radius)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAttribute(Qt::WA_TranslucentBackground);
    const auto applyForeground = [this] {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, MonoColors::fg());
        p.setColor(QPalette::Text, MonoColors::fg());
        p.setColor(QPalette::Window, MonoColors::surface());
        setPalette(p);
        update();
    };
    applyForeground();
    connect(&Theme::appearance(), &Appearance::changed, this, applyForeground);
}

QBoxLayout* ClassicSurface::contentLayout() const
{
    return static_cast<QBoxLayout*>(layout());
}

void ClassicSurface::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    p.setPen(Qt::NoPen);
    p.setBrush(MonoColors::surface());
    p.drawRoundedRect(r, m_radius, m_radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(MonoColors::line(), st::surface.borderWidth));
    const qreal w = st::surface.borderWidth;
    p.drawRoundedRect(inside(r, w), m_radius - w / 2, m_radius - w / 2);
}

Card::Card(QWidget* parent) : QWidget(parent)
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
    const auto& s = st::card;
    p.setBrush(MonoColors::primary(s.fill));
    p.setPen(QPen(MonoColors::primary(s.border), 1));
    p.drawRoundedRect(inside(rect(), 1), s.radius, s.radius);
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
