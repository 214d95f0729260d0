/*
 * Paints a rounded track and, inside it, either a fill of the given fraction or a piece that
 * sweeps across in an endless loop. The two setters choose the mode. The sweep animation is
 * created when first needed and moves m_phase from 0 to 1, repainting at each step; hiding the
 * widget or setting a fraction stops it.
 */
#include "updates/ui/ProgressLine.h"

#include "design/MonoColors.h"
#include "updates/ui/UpdateStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>

namespace tovali {

ProgressLine::ProgressLine(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(st::progressLine.height));
}

QSize ProgressLine::sizeHint() const
{
    return QSize(200, int(st::progressLine.height));
}

void ProgressLine::setFraction(qreal fraction)
{
    m_indeterminate = false;
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    if (m_sweep)
        m_sweep->stop();
    update();
}

void ProgressLine::setIndeterminate()
{
    m_indeterminate = true;
    // A widget already on screen gets no new show event, so the handler is called directly; it
    // ignores its argument, hence the null. A hidden one starts sweeping when shown.
    if (isVisible())
        showEvent(nullptr);
    update();
}

void ProgressLine::showEvent(QShowEvent*)
{
    if (!m_indeterminate)
        return;
    if (!m_sweep) {
        m_sweep = new QVariantAnimation(this);
        m_sweep->setStartValue(0.0);
        m_sweep->setEndValue(1.0);
        m_sweep->setDuration(st::progressLine.sweepMs);
        m_sweep->setLoopCount(-1);
        m_sweep->setEasingCurve(QEasingCurve::InOutSine);
        connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_phase = v.toReal();
            update();
        });
    }
    if (m_sweep->state() != QAbstractAnimation::Running)
        m_sweep->start();
}

void ProgressLine::hideEvent(QHideEvent*)
{
    // The mode is kept, so the next show event starts the sweep again.
    if (m_sweep)
        m_sweep->stop();
}

void ProgressLine::paintEvent(QPaintEvent*)
{
    const auto& s = st::progressLine;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF r(0, (height() - s.height) / 2, width(), s.height);
    const qreal radius = s.height / 2;
    p.setBrush(MonoColors::primary(s.track));
    p.drawRoundedRect(r, radius, radius);
    QRectF part;
    if (m_indeterminate) {
        // With a track 200 wide and a piece of 50, x runs from -50 at phase 0 through 75 at 0.5 to
        // 200 at 1.
        const qreal w = r.width() * s.sweepShare;
        // Enters from the left edge and leaves at the right.
        const qreal x = r.left() - w + (r.width() + w) * m_phase;
        part = QRectF(x, r.top(), w, r.height()).intersected(r);
    } else {
        part = QRectF(r.left(), r.top(), r.width() * m_fraction, r.height());
    }
    if (part.width() <= 0)
        return;
    // Rounded at both ends, and never outside the track where the sweep enters and leaves.
    QPainterPath track;
    track.addRoundedRect(r, radius, radius);
    p.setClipPath(track);
    p.setBrush(MonoColors::primary(s.fill));
    // A part narrower than the line's height has no room for both round ends, so its left edge
    // moves back: 2 wide at height 6 shifts by -4 and becomes 6 wide. At the left end the clip
    // hides the excess.
    p.drawRoundedRect(part.width() < s.height ? part.adjusted(part.width() - s.height, 0, 0, 0)
                                              : part,
                      radius, radius);
}

} // namespace tovali
