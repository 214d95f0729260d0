#include "panel/PanelText.h"

#include "design/MonoColors.h"

#include <QFontMetrics>
#include <QPainter>

namespace tovali {

PanelText::PanelText(const QFont& font, Tone tone, bool wrap, QWidget* parent)
    : QWidget(parent), m_tone(tone), m_wrap(wrap)
{
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
}

void PanelText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize PanelText::sizeHint() const
{
    const QFontMetrics m(font());
    return QSize(m.horizontalAdvance(m_text), m.height());
}

QSize PanelText::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).height());
}

int PanelText::heightForWidth(int width) const
{
    if (!m_wrap)
        return QFontMetrics(font()).height();
    return QFontMetrics(font())
        .boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, m_text)
        .height();
}

void PanelText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    switch (m_tone) {
    case Tone::primary:
        p.setPen(MonoColors::primary());
        break;
    case Tone::secondary:
        p.setPen(MonoColors::secondary());
        break;
    case Tone::tertiary:
        p.setPen(MonoColors::tertiary());
        break;
    }
    if (m_wrap) {
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_text);
        return;
    }
    const QString shown = QFontMetrics(font()).elidedText(m_text, Qt::ElideRight, width());
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

} // namespace tovali
