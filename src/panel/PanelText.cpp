#include "panel/PanelText.h"

#include "design/LineBreaks.h"
#include "design/MonoColors.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tovali {

namespace {

// The text as laid out: never broken inside a hyphenated word like "sign-in", a path or a key
// combination.
QString shownText(const QString& text)
{
    return LineBreaks::held(text);
}

constexpr int kTextFlags = Qt::AlignTop | Qt::TextWordWrap;

} // namespace

PanelText::PanelText(const QFont& font, Tone tone, bool wrap, QWidget* parent)
    : QWidget(parent), m_tone(tone), m_wrap(wrap), m_fade(this, Motion::quick, 1)
{
    setFont(font);
    // A paragraph may grow to the height its width needs; a layout caps a fixed-height widget at
    // its size hint, which is one line.
    QSizePolicy policy(QSizePolicy::Preferred, wrap ? QSizePolicy::Preferred : QSizePolicy::Fixed);
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
}

void PanelText::setText(const QString& text, bool crossFade)
{
    if (text == m_text)
        return;
    m_previous = m_text;
    m_text = text;
    m_fade.setTarget(0, false);
    m_fade.setTarget(1, crossFade);
    setAccessibleName(text);
    updateGeometry();
    update();
}

void PanelText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QSize PanelText::sizeHint() const
{
    // Rounded up: a width rounded to the nearest pixel can fall short of the text by a fraction,
    // and the text is then elided although it fits.
    const QFontMetricsF m(font());
    const int width = qCeil(m.horizontalAdvance(m_text)) + 1;
    return QSize(width, m_wrap ? heightForWidth(width) : QFontMetrics(font()).height());
}

QSize PanelText::minimumSizeHint() const
{
    return QSize(0, QFontMetrics(font()).height());
}

int PanelText::wrappedHeight(const QString& shown, int width) const
{
    return QFontMetrics(font())
        .boundingRect(QRect(0, 0, std::max(1, width), 100000), kTextFlags, shown)
        .height();
}

int PanelText::heightForWidth(int width) const
{
    if (!m_wrap)
        return QFontMetrics(font()).height();
    return wrappedHeight(shownText(m_text), width);
}

int PanelText::balancedWidth(const QString& text, int width) const
{
    const auto cached = m_balanced.constFind(text);
    if (cached != m_balanced.cend() && cached->first == width)
        return cached->second;
    const QString shown = shownText(text);
    const int height = wrappedHeight(shown, width);
    int result = width;
    if (height > QFontMetrics(font()).height()) {
        // Narrower widths never need fewer lines, so the narrowest that needs no more is found
        // by halving; a width below half the full one cannot hold the text on as many lines.
        int low = width / 2, high = width;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (wrappedHeight(shown, mid) > height)
                low = mid + 1;
            else
                high = mid;
        }
        result = high;
    }
    if (m_balanced.size() > 4)
        m_balanced.clear();
    m_balanced.insert(text, {width, result});
    return result;
}

void PanelText::drawText(QPainter& p, const QString& text, qreal opacity)
{
    QColor c;
    switch (m_tone) {
    case Tone::primary:
        c = MonoColors::primary();
        break;
    case Tone::secondary:
        c = MonoColors::secondary();
        break;
    case Tone::tertiary:
        c = MonoColors::tertiary();
        break;
    }
    c.setAlphaF(c.alphaF() * opacity);
    p.setPen(c);
    if (m_wrap) {
        const int w = balancedWidth(text, width());
        const int x = m_alignment & Qt::AlignHCenter ? (width() - w) / 2
                      : m_alignment & Qt::AlignRight ? width() - w
                                                     : 0;
        p.drawText(QRect(x, 0, w, height()), int(m_alignment) | kTextFlags, shownText(text));
        return;
    }
    const QString shown = QFontMetrics(font()).elidedText(text, Qt::ElideRight, width());
    p.drawText(rect(), int(m_alignment) | Qt::AlignVCenter, shown);
}

void PanelText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The spring overshoots a little; the opacities take only what lies between the ends.
    const qreal fade = std::clamp(m_fade.value(), 0.0, 1.0);
    if (fade < 1)
        drawText(p, m_previous, 1 - fade);
    drawText(p, m_text, fade);
}

QString PanelText::names(const QList<Profile>& profiles)
{
    if (profiles.isEmpty())
        return {};
    if (profiles.size() == 1)
        return profiles.first().name;
    QStringList head;
    for (qsizetype i = 0; i + 1 < profiles.size(); ++i)
        head.append(profiles[i].name);
    return head.join(QStringLiteral(", ")) + QStringLiteral(" and ") + profiles.last().name;
}

QString PanelText::codexPlace(const Profile& profile)
{
    const auto home = profile.codexHome();
    return home ? QStringLiteral("~/") + QFileInfo(*home).fileName() : QStringLiteral("~/.codex");
}

} // namespace tovali
