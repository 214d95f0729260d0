/*
 * Draws equal segments with a sliding thumb and keeps one index as the current choice. Mouse and
 * arrow keys go through choose(), which calls setCurrentIndex() and then emits activated().
 * Painting, hit testing and the thumb all take their geometry from segmentRect(), so a change
 * there moves them together.
 */
#include "design/SegmentedControl.h"

#include "design/MonoColors.h"
#include "design/Style.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace tovali {

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent)
    : QWidget(parent), m_titles(titles), m_thumb(this, Motion::quick, 0)
{
    const auto& s = st::segmentedControl;
    setFont(st::font(s.fontSize, s.weight));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(qCeil(s.height));
    setCursor(Qt::PointingHandCursor);
    if (!titles.isEmpty())
        setCurrentIndex(0, false);
}

void SegmentedControl::setCurrentIndex(int index, bool animated)
{
    if (index < -1 || index >= m_titles.size() || index == m_current)
        return;
    // Coming from no choice there is no thumb on show to slide from, so it appears in its place at
    // once.
    const bool first = m_current < 0;
    m_current = index;
    // An index of -1 parks the thumb at 0, where it stays undrawn because paintEvent() skips it
    // while nothing is chosen.
    m_thumb.setTarget(std::max(0, index), animated && !first);
    setAccessibleDescription(index >= 0 ? m_titles[index] : QString());
    update();
}

void SegmentedControl::choose(int index)
{
    // Stricter than setCurrentIndex(), which accepts -1: stepping back from the first segment must
    // stop there, not clear the choice.
    if (index < 0 || index >= m_titles.size() || index == m_current)
        return;
    setCurrentIndex(index);
    emit activated(index);
}

QRectF SegmentedControl::segmentRect(int i) const
{
    const auto& s = st::segmentedControl;
    if (m_titles.isEmpty())
        return {};
    // The inset is taken off both ends before dividing: a width of 206, an inset of 3 and 4 titles
    // give segments 50 wide, and segment 2 starts at 103.
    const qreal w = (width() - 2 * s.inset) / m_titles.size();
    return QRectF(s.inset + i * w, s.inset, w, height() - 2 * s.inset);
}

QRectF SegmentedControl::thumbRect() const
{
    if (m_current < 0)
        return {};
    const QRectF first = segmentRect(0);
    // The value is in segments and can be fractional: 1.5 with segments 50 wide shifts the thumb
    // by 75, halfway between segments 1 and 2.
    return first.translated(m_thumb.value() * first.width(), 0);
}

QSize SegmentedControl::sizeHint() const
{
    const auto& s = st::segmentedControl;
    const QFontMetricsF m(font());
    qreal widest = 0;
    for (const QString& t : m_titles)
        widest = std::max(widest, m.horizontalAdvance(t));
    // Segments share one width, so the widest title decides it for all of them.
    const qreal w = m_titles.size() * (widest + 2 * s.padding) + 2 * s.inset;
    return QSize(qCeil(w), qCeil(s.height));
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    const auto& s = st::segmentedControl;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so the 1 px border, centred on its path, falls inside the
    // widget instead of being cut at its edge.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(MonoColors::primary(s.trackFill));
    p.setPen(QPen(MonoColors::primary(hasFocus() ? s.focusBorder : s.trackBorder), 1));
    p.drawRoundedRect(track, s.radius, s.radius);
    if (m_current >= 0) {
        p.setBrush(MonoColors::background());
        p.setPen(QPen(MonoColors::primary(s.thumbBorder), 1));
        p.drawRoundedRect(thumbRect().adjusted(0.5, 0.5, -0.5, -0.5), s.thumbRadius, s.thumbRadius);
    }
    for (int i = 0; i < m_titles.size(); ++i) {
        p.setPen(i == m_current ? MonoColors::primary() : MonoColors::secondary());
        const QRectF r = segmentRect(i);
        p.drawText(r, Qt::AlignCenter,
                   QFontMetricsF(font()).elidedText(m_titles[i], Qt::ElideRight, r.width()));
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_titles.size(); ++i) {
        // A press on the inset around the segments matches none of them and changes nothing.
        if (segmentRect(i).contains(event->position())) {
            choose(i);
            return;
        }
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (event->key() == Qt::Key_Left)
        choose(m_current + (rtl ? 1 : -1));
    else if (event->key() == Qt::Key_Right)
        choose(m_current + (rtl ? -1 : 1));
    else
        QWidget::keyPressEvent(event);
}

void SegmentedControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void SegmentedControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

} // namespace tovali
