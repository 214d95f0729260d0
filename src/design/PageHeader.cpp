/*
 * Builds a page's title row and the label that rolls its text from one value to the next.
 * NumericTextLabel keeps the old and the new text while m_roll goes from 0 to 1, and each paint
 * reads that value to place and fade them. PageHeader arranges the back button, the title column
 * and the trailing widget, and passes subtitle changes on to the label.
 */
#include "design/PageHeader.h"

#include "design/CircleButton.h"
#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace tovali {

NumericTextLabel::NumericTextLabel(QWidget* parent)
    : QWidget(parent), m_roll(this, Motion::quick, 1)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize NumericTextLabel::sizeHint() const
{
    const QFontMetrics m(font());
    // Wide enough for both texts, because the old one is still drawn during a roll.
    return QSize(std::max(m.horizontalAdvance(m_text), m.horizontalAdvance(m_previous)),
                 m.height());
}

void NumericTextLabel::setTone(MonoColors::Tone tone)
{
    m_tone = tone;
    update();
}

void NumericTextLabel::setText(const QString& text, bool animated)
{
    if (text == m_text)
        return;
    m_previous = m_text;
    m_text = text;
    updateGeometry();
    // Goes back to 0 without animating, so the roll starts over wherever the last one stood. With
    // no earlier text there is nothing to roll out, and the value goes straight to 1.
    m_roll.setTarget(0, false);
    m_roll.setTarget(1, animated && !m_previous.isEmpty());
}

void NumericTextLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setClipRect(rect());
    const qreal t = m_roll.value();
    const qreal h = height();
    const auto draw = [&](const QString& text, qreal offset, qreal opacity) {
        QColor c = MonoColors::tone(m_tone);
        c.setAlphaF(c.alphaF() * opacity);
        p.setPen(c);
        p.drawText(rect().translated(0, qRound(offset)), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    // With t at 0.25 and a height of 20, the old text stands 5 px up at 75 % and the new one 15 px
    // down at 25 %.
    if (t < 1)
        draw(m_previous, -t * h, 1 - t);
    draw(m_text, (1 - t) * h, t);
}

PageHeader::PageHeader(const QString& title, const QString& subtitle, std::function<void()> back,
                       QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    const auto& s = st::pageHeader;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(s.outer), int(s.outer), int(s.outer), int(s.bottom));
    row->setSpacing(int(s.spacing));
    if (back) {
        m_back = new GlassIconButton(Symbol::Back, QStringLiteral("Back"), back);
        row->addWidget(m_back, 0, Qt::AlignVCenter);
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [back] { back(); });
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(int(s.titleGap));
    m_title = new ToneLabel(title, MonoColors::Tone::Primary);
    m_title->setFont(back ? st::font(s.titleSizeWithBack, QFont::DemiBold, s.titleTrackingWithBack)
                          : st::font(s.titleSize, QFont::DemiBold, s.titleTracking));
    column->addWidget(m_title);
    m_subtitle = new NumericTextLabel;
    m_subtitle->setFont(st::font(s.subtitleSize));
    m_subtitle->setTone(MonoColors::Tone::Secondary);
    column->addWidget(m_subtitle);
    m_subtitle->setText(subtitle, false);
    m_subtitle->setVisible(!subtitle.isEmpty());
    row->addLayout(column);
    // The stretch pushes the trailing widget to the far end and can shrink to nothing; the fixed
    // spacing after it still keeps them apart.
    row->addStretch(1);
    row->addSpacing(int(s.minSpace));
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void PageHeader::setSubtitle(const QString& subtitle)
{
    m_subtitle->setText(subtitle);
    // A hidden label takes no room in the column, so the title is centred alone when the subtitle
    // is empty.
    m_subtitle->setVisible(!subtitle.isEmpty());
}

} // namespace tovali
