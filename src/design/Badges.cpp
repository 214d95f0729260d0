#include "design/Badges.h"

#include "design/Accessibility.h"
#include "design/MonoColors.h"
#include "design/Style.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tovali {

KeyCap::KeyCap(const QString& text, QWidget* parent) : QWidget(parent), m_text(text)
{
    setFont(st::font(st::keyCap.fontSize, st::keyCap.weight));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Accessibility::markDecorative(this); // a hint for the eye only
}

QSize KeyCap::sizeHint() const
{
    return sizeFor(m_text);
}

QSize KeyCap::sizeFor(const QString& text)
{
    const auto& s = st::keyCap;
    const qreal w =
        QFontMetricsF(st::font(s.fontSize, s.weight)).horizontalAdvance(text) + 2 * s.padding;
    return QSize(qCeil(w), qCeil(s.height));
}

void KeyCap::paint(QPainter& p, const QRectF& rect, const QString& text)
{
    const auto& s = st::keyCap;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(MonoColors::primary(s.fill));
    p.setPen(QPen(MonoColors::primary(s.border), 1));
    p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), s.radius, s.radius);
    p.setFont(st::font(s.fontSize, s.weight));
    p.setPen(MonoColors::tertiary());
    p.drawText(rect, Qt::AlignCenter, text);
    p.restore();
}

void KeyCap::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, rect(), m_text);
}

Avatar::Avatar(const QString& initials, bool on, qreal size, QWidget* parent)
    : QWidget(parent), m_initials(initials), m_on(on), m_size(size),
      m_onProgress(this, Motion::quick, on ? 1 : 0), m_fade(this, Motion::quick, 1)
{
    setFixedSize(qCeil(size), qCeil(size));
    setFont(st::font(initialsPixelSize(), st::avatar.weight, st::avatar.tracking));
    Accessibility::markDecorative(this); // the row names the account
}

qreal Avatar::initialsPixelSize() const
{
    return m_size * st::avatar.fontScale;
}

qreal Avatar::scaleFor(const QString& text) const
{
    const qreal room = m_size * st::avatar.textWidth;
    // An emoji's picture may reach past its advance: whichever is wider counts.
    const QFontMetricsF metrics(font());
    const qreal width =
        std::max(metrics.horizontalAdvance(text), metrics.tightBoundingRect(text).width());
    return width > room ? room / width : 1.0;
}

void Avatar::drawInitials(QPainter& p, const QString& text)
{
    const qreal scale = scaleFor(text);
    p.save();
    if (scale < 1) {
        const QPointF centre = QRectF(rect()).center();
        p.translate(centre);
        p.scale(scale, scale);
        p.translate(-centre);
    }
    // Laid out on one line whatever its width, so an emoji of several code points is shaped
    // whole and stays one picture.
    p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    p.restore();
}

void Avatar::setInitials(const QString& initials, bool animated)
{
    if (initials == m_initials)
        return;
    m_previousInitials = m_initials;
    m_initials = initials;
    // Cross-fade from the old letters to the new.
    m_fade.setTarget(0, false);
    m_fade.setTarget(1, animated);
}

void Avatar::setOn(bool on, bool animated)
{
    if (on == m_on)
        return;
    m_on = on;
    m_onProgress.setTarget(on ? 1 : 0, animated);
}

void Avatar::paintEvent(QPaintEvent*)
{
    const auto& s = st::avatar;
    // The spring overshoots a little; colours take only what lies between the two ends.
    const qreal t = std::clamp(m_onProgress.value(), 0.0, 1.0);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0.5, 0.5, m_size - 1, m_size - 1);
    p.setBrush(MonoColors::primary(mix(s.offFill, 1.0, t)));
    p.setPen(QPen(MonoColors::primary(s.offBorder * (1 - t)), 1));
    p.drawEllipse(disc);

    // Off: secondary letters; on: the background colour, so they read as cut out of the disc.
    const QColor off = MonoColors::secondary();
    const QColor on = MonoColors::background();
    const QColor text =
        QColor::fromRgbF(mix(off.redF(), on.redF(), t), mix(off.greenF(), on.greenF(), t),
                         mix(off.blueF(), on.blueF(), t), mix(off.alphaF(), on.alphaF(), t));
    const qreal fade = std::clamp(m_fade.value(), 0.0, 1.0);
    // Faded through the painter, so an emoji, drawn in its own colours, fades with the letters.
    p.setPen(text);
    if (fade < 1 && !m_previousInitials.isEmpty()) {
        p.setOpacity(1 - fade);
        drawInitials(p, m_previousInitials);
    }
    p.setOpacity(fade);
    drawInitials(p, m_initials);
}

} // namespace tovali
