#pragma once

#include "design/Symbol.h"

#include <QAbstractButton>

namespace tovali {

// A settings row that does something: a symbol and a title across the card's width, the whole
// row clickable. Drawn quieter while disabled.
class ActionRow : public QAbstractButton {
    Q_OBJECT
public:
    ActionRow(Symbol symbol, const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Symbol m_symbol;
};

} // namespace tovali
