#pragma once

#include "design/Motion.h"

#include <QVariantAnimation>
#include <QWidget>

namespace tovali {

// One animated number: paint code reads value(); a change of target runs the spring and
// repaints the owner on every step. With animated false it jumps, as start-up and snapshots want.
class AnimatedValue {
public:
    AnimatedValue(QWidget* owner, Spring spring, qreal initial = 0)
        : m_owner(owner), m_spring(spring), m_value(initial), m_target(initial)
    {
    }

    qreal value() const { return m_value; }
    qreal target() const { return m_target; }

    void setTarget(qreal target, bool animated = true)
    {
        if (target == m_target &&
            (!m_animation || m_animation->state() != QAbstractAnimation::Running))
            return;
        m_target = target;
        if (!animated || !m_owner->isVisible()) {
            if (m_animation)
                m_animation->stop();
            m_value = target;
            m_owner->update();
            return;
        }
        if (!m_animation) {
            m_animation = new QVariantAnimation(m_owner);
            m_animation->setDuration(m_spring.durationMs());
            m_animation->setEasingCurve(m_spring.curve());
            QObject::connect(m_animation, &QVariantAnimation::valueChanged, m_owner,
                             [this](const QVariant& v) {
                                 m_value = v.toReal();
                                 m_owner->update();
                             });
        }
        m_animation->stop();
        m_animation->setStartValue(m_value);
        m_animation->setEndValue(target);
        m_animation->start();
    }

private:
    QWidget* m_owner;
    Spring m_spring;
    qreal m_value;
    qreal m_target;
    QVariantAnimation* m_animation = nullptr;
};

inline qreal mix(qreal a, qreal b, qreal t)
{
    return a + (b - a) * t;
}

} // namespace tovali
