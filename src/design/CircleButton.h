#pragma once

#include "design/Animated.h"
#include "design/HoverButton.h"
#include "design/Symbol.h"

#include <functional>

namespace tovali {

// A symbol on the classic circle: quiet fill, deeper while hovered and pressed.
class CircleButton : public HoverButton {
    Q_OBJECT
public:
    CircleButton(Symbol symbol, const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The fill opacity the circle is drawn with now (0.05, 0.09 hovered, 0.14 pressed).
    qreal fillOpacity() const { return m_fill.value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void feedbackChanged() override;

private:
    Symbol m_symbol;
    AnimatedValue m_fill;
};

// A symbol button in a 30-point circle, with its label as tooltip and accessible name.
class GlassIconButton : public CircleButton {
    Q_OBJECT
public:
    GlassIconButton(Symbol symbol, const QString& label, std::function<void()> action,
                    QWidget* parent = nullptr);
};

} // namespace tovali
