#include "design/CollapsingStill.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>

namespace tovali {

CollapsingStill::CollapsingStill(QWidget* leaving, Spring spring, QWidget* parent)
    : QWidget(parent), m_still(leaving->grab()), m_full(leaving->size())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedHeight(m_full.height());
    m_closing = new QVariantAnimation(this);
    m_closing->setStartValue(1.0);
    m_closing->setEndValue(0.0);
    m_closing->setDuration(spring.durationMs());
    m_closing->setEasingCurve(spring.curve());
    connect(m_closing, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The spring overshoots a little past its end; the space never opens again for it.
        m_presence = std::clamp(v.toReal(), 0.0, 1.0);
        setFixedHeight(qRound(m_full.height() * m_presence));
        update();
    });
    connect(m_closing, &QVariantAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    m_closing->start();
}

QSize CollapsingStill::sizeHint() const
{
    return QSize(m_full.width(), height());
}

void CollapsingStill::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(m_presence);
    // The image keeps its size and is cut as the space closes, held at the middle of what is
    // left, so the row seems to sink away rather than be squashed.
    p.drawPixmap(QPointF(0, (height() - m_full.height()) / 2.0), m_still);
}

} // namespace tovali
