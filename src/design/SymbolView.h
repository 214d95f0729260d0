#pragma once

#include "design/Animated.h"
#include "design/MonoColors.h"
#include "design/Symbol.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace tovali {

// A symbol image that can turn once around its centre, as a sign that what it stands for has
// just changed (the sync symbol, each time a sync is asked for).
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(Symbol symbol, qreal size, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    // A foreground style, resolved each time it paints so it follows the appearance.
    void setTone(MonoColors::Tone tone);
    // One full clockwise turn over a page change's duration; a turn asked for while one runs adds
    // another. Without animation (or while hidden) the symbol stays as it is.
    void turn(bool animated = true);
    // Degrees the symbol stands turned now, 0 at rest.
    qreal turnAngle() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Symbol m_symbol;
    qreal m_size;
    std::optional<QColor> m_color;
    std::optional<MonoColors::Tone> m_tone;
    AnimatedValue m_turns; // whole turns asked for so far; the fraction is the turn running
};

} // namespace tovali
