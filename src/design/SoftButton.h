/*
 * Declares a capsule button that takes its width from its text and its height from the caller,
 * accepts clicks only within its rounded shape, and animates its fill.
 */
#pragma once

#include "design/Animated.h"
#include "design/HoverButton.h"

namespace tovali {

// A capsule with a soft fill.
class SoftButton : public HoverButton {
    Q_OBJECT
public:
    SoftButton(const QString& text, bool fullWidth, qreal height, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    qreal fillOpacity() const { return m_fill.value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void feedbackChanged() override;

private:
    qreal m_height;
    AnimatedValue m_fill;
};

} // namespace tovali
