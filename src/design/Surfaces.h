#pragma once

#include <QWidget>

class QBoxLayout;

namespace tovali {

// The classic window background: the surface colour clipped to a rounded rectangle with a line
// along its edge; children draw in the surface's foreground.
class ClassicSurface : public QWidget {
    Q_OBJECT
public:
    explicit ClassicSurface(qreal radius, QWidget* parent = nullptr);
    qreal radius() const { return m_radius; }
    QBoxLayout* contentLayout() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_radius;
};

// Content stacked vertically on a quiet rounded card.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
    QBoxLayout* contentLayout() const;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A one-point line across its container, indented from the leading edge.
class Hairline : public QWidget {
    Q_OBJECT
public:
    explicit Hairline(qreal inset = 0, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal m_inset;
};

// Groups neighbouring controls. Linux has no glass container, so the content stands plainly.
class GlassGroup : public QWidget {
    Q_OBJECT
public:
    explicit GlassGroup(int spacing = -1, QWidget* parent = nullptr);
    QBoxLayout* contentLayout() const;
};

} // namespace tovali
