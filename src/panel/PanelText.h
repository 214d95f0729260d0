#pragma once

#include "design/Animated.h"

#include <QWidget>

namespace tovali {

// A line or a paragraph of text in one of the foreground styles, coloured when it is painted so
// it follows the appearance. One line is elided; a paragraph wraps onto as many lines as needed.
// A change may cross-fade from the old text to the new.
class PanelText : public QWidget {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, tertiary };

    PanelText(const QFont& font, Tone tone, bool wrap, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text, bool crossFade = false);
    // Left (the default) or centred.
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void drawText(QPainter& p, const QString& text, qreal opacity);

    QString m_text;
    QString m_previous;
    Tone m_tone;
    bool m_wrap;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    AnimatedValue m_fade;
};

} // namespace tovali
