#pragma once

#include "design/HoverButton.h"

namespace tovali {

// A plain text button: secondary, primary while hovered, dimmed while pressed.
class TextButton : public HoverButton {
    Q_OBJECT
public:
    explicit TextButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace tovali
