#include "design/KeyPanel.h"

#include "design/Theme.h"
#include "platform/DesktopWindows.h"

#include <QApplication>
#include <QPainterPath>
#include <QRegion>

namespace tovali {

KeyPanel::KeyPanel(bool nonactivating, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, nonactivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(10, 10);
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

void KeyPanel::showEvent(QShowEvent* e)
{
    if (DesktopWindows* desktop = Theme::desktopWindows())
        desktop->showOnAllDesktops(windowHandle());
    QWidget::showEvent(e);
}

void KeyPanel::resizeEvent(QResizeEvent* e)
{
    // Without a compositing manager there is no alpha channel: shape the window instead.
    DesktopWindows* desktop = Theme::desktopWindows();
    if (m_radius > 0 && desktop && !desktop->compositing()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
    QWidget::resizeEvent(e);
}

} // namespace tovali
