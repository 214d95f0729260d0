#pragma once

#include <QWidget>

namespace tovali {

// A line or a paragraph of text in one of the foreground styles, coloured when it is painted so
// it follows the appearance. One line is elided; a paragraph wraps onto as many lines as needed.
class PanelText : public QWidget {
    Q_OBJECT
public:
    enum class Tone { primary, secondary, tertiary };

    PanelText(const QFont& font, Tone tone, bool wrap, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    Tone m_tone;
    bool m_wrap;
};

} // namespace tovali
