#pragma once

#include "design/Motion.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace tovali {

// One animated number: paint code reads value(); a change of target runs the spring and
// repaints the owner on every step. With animated false it jumps, as start-up and snapshots want.
// Not copyable: its animation reports to this very object.
class AnimatedValue {
public:
    AnimatedValue(QWidget* owner, Spring spring, qreal initial = 0)
        : m_owner(owner), m_spring(spring), m_value(initial), m_target(initial)
    {
    }
    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    // Runs after every change of the value, before the owner is repainted.
    void onChange(std::function<void(qreal)> changed) { m_changed = std::move(changed); }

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
            setValue(target);
            return;
        }
        if (!m_animation) {
            m_animation = new QVariantAnimation(m_owner);
            m_animation->setDuration(m_spring.durationMs());
            m_animation->setEasingCurve(m_spring.curve());
            QObject::connect(m_animation, &QVariantAnimation::valueChanged, m_owner,
                             [this](const QVariant& v) { setValue(v.toReal()); });
        }
        m_animation->stop();
        m_animation->setStartValue(m_value);
        m_animation->setEndValue(target);
        m_animation->start();
    }

private:
    void setValue(qreal value)
    {
        m_value = value;
        if (m_changed)
            m_changed(value);
        m_owner->update();
    }

    QWidget* m_owner;
    Spring m_spring;
    qreal m_value;
    qreal m_target;
    QVariantAnimation* m_animation = nullptr;
    std::function<void(qreal)> m_changed;
};

inline qreal mix(qreal a, qreal b, qreal t)
{
    return a + (b - a) * t;
}

} // namespace tovali
