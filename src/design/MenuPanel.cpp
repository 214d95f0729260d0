#include "design/MenuPanel.h"

#include "design/KeyPanel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPropertyAnimation>
#include <QScreen>

#include <cmath>

namespace tovali {

MenuPanel::MenuPanel(QObject* parent) : QObject(parent), m_window(26, false) {}

QPoint MenuPanel::placement(const QRect& anchor, const QRect& available, QSize content)
{
    const int w = content.width();
    const int h = content.height();
    const qreal centre = anchor.x() + anchor.width() / 2.0;
    int x = int(std::floor(centre - w / 2.0));
    x = std::max(x, available.left() + kEdge);
    x = std::min(x, available.left() + available.width() - w - kEdge); // the right limit wins
    const bool trayAbove = anchor.center().y() < available.center().y();
    // kGap whole pixels between the item and the panel either way (QRect's bottom() is the
    // item's last row, not the line below it).
    int y = trayAbove ? anchor.y() + anchor.height() + kGap : anchor.y() - kGap - h;
    y = std::min(y, available.top() + available.height() - h);
    y = std::max(y, available.top());
    return QPoint(x, y);
}

void MenuPanel::attach(std::function<QRect()> anchor)
{
    m_window.topLeft = [anchor](QSize size) {
        const QRect a = anchor ? anchor() : QRect();
        if (!a.isValid())
            return QPoint(0, 0);
        QScreen* screen = QGuiApplication::screenAt(a.center());
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QRect available = screen ? screen->availableGeometry() : QRect();
        return placement(a, available, size);
    };
}

bool MenuPanel::isShown() const
{
    return m_window.panel()->isVisible();
}

void MenuPanel::show()
{
    KeyPanel* panel = m_window.panel();
    m_window.fit(m_window.contentSize(), false);
    panel->setWindowOpacity(0);
    panel->show();
    panel->raise();
    panel->activateWindow();
    auto* fade = new QPropertyAnimation(panel, "windowOpacity", panel);
    fade->setDuration(kFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);

    QPointer<MenuPanel> self(this);
    m_outsideClicks.start(panel, [self] {
        // An alert of Tovali's own is up: the click or the switch belongs to it.
        if (self && !QApplication::activeModalWidget())
            self->hide();
    });
    if (!m_keyMonitor) {
        qApp->installEventFilter(this);
        m_keyMonitor = true;
    }
}

void MenuPanel::hide()
{
    m_outsideClicks.stop();
    if (m_keyMonitor) {
        qApp->removeEventFilter(this);
        m_keyMonitor = false;
    }
    KeyPanel* panel = m_window.panel();
    if (!panel->isVisible())
        return;
    panel->hide();
    if (onHide)
        onHide();
}

bool MenuPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    KeyPanel* panel = m_window.panel();
    // Only Escape pressed in this panel, while it is the window in front.
    if (key->key() != Qt::Key_Escape || !widget || widget->window() != panel ||
        !panel->isActiveWindow())
        return QObject::eventFilter(watched, event);
    if (!onEscape || !onEscape())
        hide();
    return true;
}

} // namespace tovali
