/*
 * Lays out and paints a numbered list whose height depends on its width. One calculation,
 * layoutFor, turns the steps and a width into the top of each step and the height of its text; the
 * reported height, the rectangle queries and the painting all start from it. Its result is not
 * stored, so a resize or new steps leave nothing stale. Measuring and drawing must keep the same
 * font, flags and held text, or the text would no longer fit the height reserved for it.
 */
#include "design/StepList.h"

#include "design/LineBreaks.h"
#include "design/MonoColors.h"
#include "design/Style.h"

#include <QFontMetricsF>
#include <QPainter>

namespace tovali {

namespace {

QFont numberFont()
{
    // The system font, as the avatars' initials: the desktop offers no rounded design of it.
    return st::font(st::stepList.numberSize, st::stepList.numberWeight);
}

QFont textFont()
{
    return st::font(st::stepList.textSize);
}

constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

} // namespace

StepList::StepList(const QStringList& steps, QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setSteps(steps);
}

void StepList::setSteps(const QStringList& steps)
{
    // An equal list ends here without a new layout or repaint, as does the constructor's default
    // empty list.
    if (steps == m_steps)
        return;
    m_steps = steps;
    QStringList numbered;
    for (int i = 0; i < steps.size(); ++i)
        numbered.append(QString::number(i + 1) + QStringLiteral(". ") + steps[i]);
    setAccessibleName(numbered.join(QLatin1Char('\n')));
    // The height follows the text, so the parent layout has to ask for it again; update() alone
    // would repaint at the old size.
    updateGeometry();
    update();
}

qreal StepList::textWidth(int width) const
{
    const auto& s = st::stepList;
    // A width of 296 leaves 296 - 22 - 12 = 262 for the text. The floor of 1 keeps the wrapping
    // rectangle from becoming empty or negative in a very narrow widget.
    return std::max<qreal>(1, width - s.circle - s.spacing);
}

StepList::Layout StepList::layoutFor(int width) const
{
    const auto& s = st::stepList;
    const QFontMetricsF m(textFont());
    const qreal tw = textWidth(width);
    Layout out;
    qreal y = 0;
    for (int i = 0; i < m_steps.size(); ++i) {
        const bool last = i + 1 == m_steps.size();
        const qreal text =
            m.boundingRect(QRectF(0, 0, tw, 1e6), kTextFlags, LineBreaks::held(m_steps[i]))
                .height();
        out.tops.append(y);
        out.textHeights.append(text);
        // Text 16 high takes max(22, 2 + 16 + 14) = 32, but max(22, 2 + 16) = 22 as the last step,
        // which has no gap below it.
        y += std::max(s.circle, s.textTop + text + (last ? 0 : s.stepGap));
    }
    // Added even without steps, so last() in heightForWidth has an entry to read and an empty list
    // is 0 high.
    out.tops.append(y);
    return out;
}

QRectF StepList::numberRect(int i) const
{
    const Layout l = layoutFor(width());
    const auto& s = st::stepList;
    return QRectF(0, l.tops.value(i), s.circle, s.circle);
}

QRectF StepList::connectorRect(int i) const
{
    if (i + 1 >= m_steps.size())
        return {};
    const Layout l = layoutFor(width());
    const auto& s = st::stepList;
    const qreal top = l.tops[i] + s.circle;
    // With tops at 0 and 32 the line starts at 22, under the circle, and is 10 high.
    return QRectF((s.circle - s.connectorWidth) / 2, top, s.connectorWidth, l.tops[i + 1] - top);
}

QRectF StepList::textRect(int i) const
{
    const Layout l = layoutFor(width());
    const auto& s = st::stepList;
    return QRectF(s.circle + s.spacing, l.tops.value(i) + s.textTop, textWidth(width()),
                  l.textHeights.value(i));
}

QStringList StepList::textLines(int i) const
{
    return LineBreaks::lines(m_steps.value(i), textFont(), textWidth(width()));
}

QSize StepList::sizeHint() const
{
    const int w = 296;
    return QSize(w, heightForWidth(w));
}

QSize StepList::minimumSizeHint() const
{
    const auto& s = st::stepList;
    return QSize(qCeil(s.circle + s.spacing + 40), 0);
}

int StepList::heightForWidth(int width) const
{
    return qCeil(layoutFor(width).tops.last());
}

void StepList::paintEvent(QPaintEvent*)
{
    const auto& s = st::stepList;
    const Layout l = layoutFor(width());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont nf = numberFont();
    const QFont tf = textFont();
    const qreal tw = textWidth(width());
    for (int i = 0; i < m_steps.size(); ++i) {
        const qreal top = l.tops[i];
        const QRectF circle(0, top, s.circle, s.circle);
        p.setBrush(MonoColors::primary(s.circleFill));
        p.setPen(QPen(MonoColors::primary(s.circleBorder), 1));
        // Half a pixel in on each side, so the one-pixel outline stays within the circle's
        // rectangle.
        p.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setFont(nf);
        p.setPen(MonoColors::secondary());
        p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        if (i + 1 < m_steps.size()) {
            const qreal from = top + s.circle;
            p.fillRect(QRectF((s.circle - s.connectorWidth) / 2, from, s.connectorWidth,
                              l.tops[i + 1] - from),
                       MonoColors::primary(s.connectorOpacity));
        }
        p.setFont(tf);
        p.setPen(MonoColors::primary(s.textOpacity));
        p.drawText(QRectF(s.circle + s.spacing, top + s.textTop, tw, l.textHeights[i]), kTextFlags,
                   LineBreaks::held(m_steps[i]));
    }
}

} // namespace tovali
