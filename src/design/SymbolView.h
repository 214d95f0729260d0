#pragma once

#include "design/MonoColors.h"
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
    // A foreground style, resolved each time it paints so it follows the appearance.
    void setTone(MonoColors::Tone tone);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Symbol m_symbol;
    qreal m_size;
    std::optional<QColor> m_color;
    std::optional<MonoColors::Tone> m_tone;
};

} // namespace tovali
