#pragma once

#include "design/Symbol.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace tovali {

// A symbol image. Where the design turns a symbol once when its value changes, Linux desktops
// have no such effect, so the symbol is shown unchanged, as the design asks for such systems.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(Symbol symbol, qreal size, QWidget* parent = nullptr);
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Symbol m_symbol;
    qreal m_size;
    std::optional<QColor> m_color;
};

} // namespace tovali
