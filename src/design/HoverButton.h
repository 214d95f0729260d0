#pragma once

#include <QAbstractButton>

namespace tovali {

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

} // namespace tovali
