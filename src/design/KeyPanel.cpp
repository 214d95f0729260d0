#include "design/KeyPanel.h"

#include "design/Corners.h"
#include "design/MonoColors.h"
#include "design/Theme.h"
#include "design/WindowShadow.h"
#include "platform/DesktopWindows.h"

#include <QApplication>
#include <QPainter>
#include <QWindow>

#include <malloc.h>

namespace tovali {

KeyPanel::KeyPanel(bool nonactivating, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_nonactivating(nonactivating)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(10, 10);
    m_release = new QTimer(this);
    m_release->setSingleShot(true);
    m_release->setInterval(kReleaseAfterMs);
    connect(m_release, &QTimer::timeout, this, &KeyPanel::releaseNativeWindow);
}

QList<KeyPanel*> KeyPanel::visiblePanels()
{
    QList<KeyPanel*> panels;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* panel = qobject_cast<KeyPanel*>(w); panel && panel->isVisible())
            panels.append(panel);
    }
    return panels;
}

void KeyPanel::setAbove(bool above)
{
    // The widget's own flags stay: changing them would hide the window and make it anew.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, above);
}

void KeyPanel::setSurface(qreal radius, const QMargins& shadow, bool shaped)
{
    if (radius == m_radius && shadow == m_shadow && shaped == m_shaped)
        return;
    m_radius = radius;
    m_shadow = shadow;
    m_shaped = shaped;
    applyShape();
    update();
}

void KeyPanel::showEvent(QShowEvent* e)
{
    m_release->stop();
    if (DesktopWindows* desktop = Theme::desktopWindows())
        desktop->showOnAllDesktops(windowHandle());
    applyShape();
    if (QWindow* window = windowHandle(); window && !m_watchingExpose) {
        window->installEventFilter(this);
        m_watchingExpose = true;
    }
    QWidget::showEvent(e);
    if (m_nonactivating)
        activateWindow(); // Qt waits for the window to be mapped
}

void KeyPanel::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    m_release->start();
}

void KeyPanel::releaseNativeWindow()
{
    if (isVisible() || !hasNativeWindow())
        return;
    // Everything the window carries lives on in the widget (flags, opacity, mask, size) and is
    // given to the next native window; what Tovali sets on the window itself (the input region,
    // every desktop) is set again when it shows.
    destroy();
    m_watchingExpose = false;
    m_inputLimited = false;
    m_shadowTold = false;
    // What the showing allocated and freed again (the transition's images, layouts, text
    // shaping) is handed back to the system instead of staying with the allocator.
    ::malloc_trim(0);
}

bool KeyPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A window manager that frames the panel takes the input shape from the shape changes it is
    // told of once it manages the window; the one set before the window was mapped it may never
    // read (openbox does not), so it is set again whenever the window is exposed.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        applyShape();
    return QWidget::eventFilter(watched, event);
}

void KeyPanel::resizeEvent(QResizeEvent* e)
{
    applyShape();
    QWidget::resizeEvent(e);
}

void KeyPanel::applyShape()
{
    const QRegion surface = Corners::region(surfaceRect(), m_radius);
    if (m_shaped && m_radius > 0)
        setMask(surface);
    else
        clearMask();
    // The shadow's margin lets clicks through to what is below, where they count as outside.
    DesktopWindows* desktop = Theme::desktopWindows();
    if (!desktop || !windowHandle())
        return;
    if (!m_shadow.isNull()) {
        desktop->setInputRegion(windowHandle(), surface);
        m_inputLimited = true;
    } else if (m_inputLimited) {
        desktop->setInputRegion(windowHandle(), QRegion(rect()));
        m_inputLimited = false;
    }
    // The window manager places the surface, not the shadow: a panel 6 px from the tray's edge
    // stays there rather than being pushed clear of it by its own shadow.
    if (m_shadow != m_toldShadow || !m_shadowTold) {
        desktop->setShadowMargins(windowHandle(), m_shadow);
        m_toldShadow = m_shadow;
        m_shadowTold = true;
    }
}

void KeyPanel::paintEvent(QPaintEvent*)
{
    if (m_shadow.isNull())
        return;
    QPainter p(this);
    WindowShadow::paint(p, surfaceRect(), m_radius, MonoColors::dark());
}

} // namespace tovali
