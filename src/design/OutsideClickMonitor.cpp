/*
 * Turns two events, the watched window's deactivation and the application leaving the active
 * state, into one queued call of the stored action.
 */
#include "design/OutsideClickMonitor.h"

#include <QGuiApplication>

namespace tovali {

void OutsideClickMonitor::start(QWidget* window, std::function<void()> action)
{
    // Drops the earlier window's filter and the earlier connection first; a connection left behind
    // would call fire() twice for one state change.
    stop();
    m_window = window;
    m_action = std::move(action);
    if (m_window)
        m_window->installEventFilter(this);
    m_state = connect(qApp, &QGuiApplication::applicationStateChanged, this,
                      [this](Qt::ApplicationState state) {
                          if (state != Qt::ApplicationActive)
                              fire();
                      });
}

void OutsideClickMonitor::stop()
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    disconnect(m_state);
    m_action = nullptr;
}

void OutsideClickMonitor::fire()
{
    // Handled after the event that caused it has finished.
    QPointer<OutsideClickMonitor> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            // A call still queued when stop() runs finds the action cleared and does nothing, as
            // when one switch away has queued two.
            if (self && self->m_action)
                self->m_action();
        },
        Qt::QueuedConnection);
}

bool OutsideClickMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::WindowDeactivate)
        fire();
    return QObject::eventFilter(watched, event);
}

} // namespace tovali
