#pragma once

#include "design/Symbol.h"

#include <QToolButton>

namespace tovali {

// A menu drawn as a circle with a quiet fill and edge; no hover feedback.
class MenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit MenuButton(Symbol symbol, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Symbol m_symbol;
};

} // namespace tovali
