#pragma once

#include "design/Animated.h"
#include "design/Symbol.h"

#include <QAbstractButton>
#include <QToolButton>

class QPainter;

namespace tovali {

// The looks the buttons below are drawn with, as painters (the design's button styles).

// The classic circle: quiet fill, deeper while hovered and pressed, a line along the edge.
struct ClassicCircleButtonStyle {
    static qreal fill(bool pressed, bool hovering);
    static void paint(QPainter& p, const QRectF& r, qreal fill, Symbol symbol, bool enabled);
};
// A circular button's look: the glass style where glass is drawn (never on Linux), else the
// classic circle.
struct CircleButtonLook {
    static void paint(QPainter& p, const QRectF& r, qreal fill, Symbol symbol, bool enabled);
};
// A menu shown as a circle with a quiet fill and edge, without hover feedback.
struct MenuButtonLook {
    static void paint(QPainter& p, const QRectF& r, Symbol symbol);
};
struct TextButtonStyle {
    static void paint(QPainter& p, const QRectF& r, const QString& text, bool hovering,
                      bool pressed);
};
struct SoftButtonStyle {
    static qreal fill(bool pressed, bool hovering);
    static void paint(QPainter& p, const QRectF& r, const QString& text, qreal fill);
};
struct InkButtonStyle {
    // 1, 0.82 while pressed (press runs 0 to 1 with the quick spring), 0.28 when disabled.
    static qreal opacity(bool enabled, qreal press);
    static void paint(QPainter& p, const QRectF& r, const QString& text, bool enabled, qreal press);
};

// A button that knows whether the pointer is over it, and hears of every hover or press change.
class HoverButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit HoverButton(QWidget* parent = nullptr);
    bool hovering() const { return m_hovering; }

protected:
    // Called after the hover or the pressed state changed; repaints unless overridden.
    virtual void feedbackChanged() { update(); }
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool m_hovering = false;
};

// The classic circle of CircleButtonLook: quiet fill, deeper while hovered and pressed.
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

// A menu drawn as a circle with a quiet fill and edge; no hover feedback.
class MenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit MenuButton(Symbol symbol, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Symbol m_symbol;
};

// A plain text button: secondary, primary while hovered, dimmed while pressed.
class TextButton : public HoverButton {
    Q_OBJECT
public:
    explicit TextButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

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

// The one strong button: a primary capsule with the label cut out in the background colour.
class InkButton : public QAbstractButton {
    Q_OBJECT
public:
    InkButton(const QString& text, bool fullWidth, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The opacity it is drawn at: 1, 0.82 pressed, 0.28 disabled.
    qreal drawnOpacity() const;

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void changeEvent(QEvent*) override;

private:
    AnimatedValue m_press;
};

// Turns a symbol once whenever its value changes, where the system has a rotate effect. Linux
// has none, so the symbol is shown unchanged, as the design asks for such systems.
struct SpinOnChange {
    int value = 0;
    static constexpr bool systemHasRotateEffect = false;
};

// A symbol image, with SpinOnChange applied.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(Symbol symbol, qreal size, QWidget* parent = nullptr);
    void setSpinValue(int value) { m_spin.value = value; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Symbol m_symbol;
    qreal m_size;
    SpinOnChange m_spin;
    std::optional<QColor> m_color;
};

} // namespace tovali
