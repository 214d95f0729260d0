#pragma once

#include "design/Style.h"

#include <QWidget>

class QBoxLayout;

namespace tovali {

class SurfaceEdge;

// The classic window background: the surface colour with everything on it, children included,
// clipped to a rounded rectangle with a line along its edge; children draw in the surface's
// foreground.
class ClassicSurface : public QWidget {
    Q_OBJECT
public:
    explicit ClassicSurface(qreal radius, QWidget* parent = nullptr);
    qreal radius() const { return m_radius; }
    QBoxLayout* contentLayout() const;

    // What the surface's corners meet. Transparent: smooth corners over nothing (offscreen
    // renders, and windows before they know their desktop). Shadow: smooth corners over the
    // window's own shadow. Shaped: a window that the X server cuts to Corners::region, where no
    // compositor blends an edge, so the corners and the line follow its pixels exactly.
    enum class Backdrop { Transparent, Shadow, Shaped };
    Backdrop backdrop() const { return m_backdrop; }
    void setBackdrop(Backdrop backdrop);

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    void followAppearance();

    qreal m_radius;
    Backdrop m_backdrop = Backdrop::Transparent;
    SurfaceEdge* m_edge = nullptr;
};

// Content stacked vertically on a quiet rounded card: its fill, and a line along its edge unless
// the style's border is 0. The style must outlive the card.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(const st::Card& style = st::card, QWidget* parent = nullptr);
    QBoxLayout* contentLayout() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    const st::Card& m_st;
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
