#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovali {

// Runs an action when the watched window loses activation or the application goes inactive.
class OutsideClickMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void start(QWidget* window, std::function<void()> action);
    void stop();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fire();

    QPointer<QWidget> m_window;
    std::function<void()> m_action;
    QMetaObject::Connection m_state;
};

} // namespace tovali
