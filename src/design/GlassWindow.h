#pragma once

#include "design/Surfaces.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>

class QPropertyAnimation;
class QWidget;

namespace tovali {

class KeyPanel;

// A borderless rounded window hosting one view and following its size. Where a compositor runs,
// the window is larger than what it shows by the margin its shadow is drawn into; placement,
// sizes and the layout report all speak of the visible surface.
class GlassWindow : public QObject {
    Q_OBJECT
public:
    GlassWindow(qreal cornerRadius, bool nonactivating, QObject* parent = nullptr);
    ~GlassWindow() override;

    KeyPanel* panel() const { return m_panel; }
    // The visible surface's area inside the panel; the hosted view fills it.
    QWidget* container() const { return m_container; }
    QWidget* hostView() const { return m_host; }
    qreal cornerRadius() const { return m_cornerRadius; }
    QSize contentSize() const { return m_contentSize; }
    // Where the visible surface is on the screen: the panel less its shadow margin.
    QRect frame() const;
    // The resize that runs while the window follows a change of its content, for tests to step.
    QPropertyAnimation* resizeAnimation() const { return m_resize; }

    // Where the surface's top-left corner goes for a content size.
    std::function<QPoint(QSize)> topLeft = [](QSize) { return QPoint(0, 0); };

    // Makes the view the window's content, on the classic surface, and follows its size.
    void setRoot(QWidget* view);
    // Sizes and places the window for the content size; sizes of 1 or less are ignored.
    void fit(QSize size, bool animated);
    // "window {{x, y}, {w, h}} | container … | glass - | content … | visible true", the window
    // being the visible surface.
    QString layoutReport() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followDesktop();
    void syncLayers();

    KeyPanel* m_panel;
    QWidget* m_container;
    QPointer<ClassicSurface> m_host;
    QPointer<QWidget> m_root;
    qreal m_cornerRadius;
    QSize m_contentSize;
    QPropertyAnimation* m_resize = nullptr;
};

} // namespace tovali
