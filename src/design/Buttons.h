#pragma once

#include "design/Animated.h"

#include <QAbstractButton>
#include <QToolButton>

namespace tovali {

// The classic circle of CircleButtonLook: quiet fill, deeper while hovered and pressed.
class CircleButton : public QAbstractButton {
    Q_OBJECT
public:
    CircleButton(const QString& symbol, const QString& label, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The fill opacity the circle is drawn with now (0.05, 0.09 hovered, 0.14 pressed).
    qreal fillOpacity() const { return m_fill.value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void updateFill(bool animated = true);

    QString m_symbol;
    bool m_hovering = false;
    AnimatedValue m_fill;
};

// A symbol button in a 30-point circle, with its label as tooltip and accessible name.
class GlassIconButton : public CircleButton {
    Q_OBJECT
public:
    GlassIconButton(const QString& symbol, const QString& label, std::function<void()> action,
                    QWidget* parent = nullptr);
};

// A menu drawn as a circle with a quiet fill and edge; no hover feedback.
class MenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit MenuButton(const QString& symbol, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
};

// A plain text button: secondary, primary while hovered, dimmed while pressed.
class TextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TextButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool m_hovering = false;
};

// A capsule with a soft fill.
class SoftButton : public QAbstractButton {
    Q_OBJECT
public:
    SoftButton(const QString& text, bool fullWidth, qreal height, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    qreal fillOpacity() const { return m_fill.value(); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void updateFill(bool animated = true);

    qreal m_height;
    bool m_hovering = false;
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

// A symbol image. On Linux there is no system rotate effect, so a change of value shows the
// symbol unchanged, as the design asks where the platform has none.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(const QString& symbol, qreal size, QWidget* parent = nullptr);
    void setSpinValue(int value) { m_value = value; }
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    qreal m_size;
    int m_value = 0;
    std::optional<QColor> m_color;
};

} // namespace tovali
