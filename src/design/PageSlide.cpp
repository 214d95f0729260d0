#include "design/PageSlide.h"

#include "design/Motion.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace tovali {

PageSlide::PageSlide(QWidget* owner) : QObject(owner), m_owner(owner)
{
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(Motion::page.durationMs());
    m_animation->setEasingCurve(Motion::page.curve());
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toReal();
        m_owner->update();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_progress = 1;
        m_outgoing = QPixmap();
        m_incoming = QPixmap();
        m_owner->update();
        emit finished();
    });
}

QPixmap PageSlide::still(QWidget* page)
{
    // A page made a moment ago is not whole yet: parts added to a layout of a widget on screen
    // are shown by Qt on the next turn of the event loop, and layouts run when their requests
    // come round. Both are done now, deepest first, so the image holds every part where it will
    // stand when the page is shown.
    page->ensurePolished();
    QList<QWidget*> widgets = page->findChildren<QWidget*>();
    widgets.prepend(page);
    for (QWidget* w : std::as_const(widgets))
        QCoreApplication::sendPostedEvents(w, QEvent::MetaCall);
    for (qsizetype i = widgets.size() - 1; i >= 0; --i) {
        if (QLayout* l = widgets[i]->layout())
            l->activate();
    }
    return page->grab();
}

void PageSlide::start(const QPixmap& outgoing, const QPixmap& incoming, bool forward)
{
    m_animation->stop();
    m_outgoing = outgoing;
    m_incoming = incoming;
    m_forward = forward;
    m_progress = 0;
    m_animation->start();
    m_owner->update();
}

void PageSlide::stop()
{
    m_animation->stop();
    m_progress = 1;
    m_outgoing = QPixmap();
    m_incoming = QPixmap();
    m_owner->update();
}

bool PageSlide::running() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

qreal PageSlide::incomingX() const
{
    const qreal direction = m_forward ? 1 : -1;
    return direction * (1 - m_progress) * m_owner->width();
}

qreal PageSlide::outgoingX() const
{
    const qreal direction = m_forward ? 1 : -1;
    return -direction * m_progress * m_owner->width();
}

void PageSlide::paint(QPainter& p) const
{
    if (m_incoming.isNull() && m_outgoing.isNull())
        return;
    p.save();
    p.setClipRect(m_owner->rect());
    p.setOpacity(1 - m_progress);
    p.drawPixmap(QPointF(outgoingX(), 0), m_outgoing);
    p.setOpacity(m_progress);
    p.drawPixmap(QPointF(incomingX(), 0), m_incoming);
    p.restore();
}

} // namespace tovali
