#include "switcher/ui/SearchField.h"

#include "design/MonoColors.h"
#include "design/Style.h"
#include "switcher/ui/SwitcherStyle.h"

#include <QKeyEvent>

namespace tovali {

SearchField::SearchField(QWidget* parent) : QLineEdit(parent)
{
    const auto& s = st::switcher;
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(st::font(s.fieldFontSize, QFont::Normal, s.fieldTracking));
    setPlaceholderText(QStringLiteral("Switch account"));
    setTextMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyAppearance();
}

void SearchField::applyAppearance()
{
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    p.setColor(QPalette::Text, MonoColors::primary());
    p.setColor(QPalette::PlaceholderText, MonoColors::tertiary());
    p.setColor(QPalette::Highlight, MonoColors::primary(0.18));
    p.setColor(QPalette::HighlightedText, MonoColors::primary());
    setPalette(p);
}

bool SearchField::event(QEvent* event)
{
    // Seen here rather than in keyPressEvent, so Tab reaches the switcher before it could move
    // the focus. Input methods have had their turn by now: a key they took never arrives.
    if (event->type() == QEvent::KeyPress && onKey) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (onKey(key->key(), key->modifiers(), key->nativeScanCode())) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

} // namespace tovali
