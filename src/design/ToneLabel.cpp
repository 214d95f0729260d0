/*
 * A plain-text label that looks its tone up at each paint instead of storing a colour, so a
 * repaint is enough to follow a new appearance.
 */
#include "design/ToneLabel.h"

#include <QPainter>
#include <QStyle>

namespace tovali {

ToneLabel::ToneLabel(const QString& text, MonoColors::Tone tone, QWidget* parent)
    : QLabel(parent), m_tone(tone)
{
    // Set before the text, so markup characters in it are shown literally.
    setTextFormat(Qt::PlainText);
    setText(text);
}

void ToneLabel::setTone(MonoColors::Tone tone)
{
    m_tone = tone;
    update();
}

void ToneLabel::paintEvent(QPaintEvent*)
{
    // Drawn as QLabel draws plain text, with the style's colour of this moment.
    QPainter p(this);
    // A local copy: calling setPalette() while painting could trigger another repaint.
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, MonoColors::tone(m_tone));
    int flags = int(QStyle::visualAlignment(layoutDirection(), alignment()));
    if (wordWrap())
        flags |= Qt::TextWordWrap;
    style()->drawItemText(&p, contentsRect(), flags, palette, isEnabled(), text(),
                          QPalette::WindowText);
}

} // namespace tovali
