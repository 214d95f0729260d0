/*
 * Draws the buttons and turns pointer and press changes into what they show. The stateless
 * painters at the top do the drawing; the widgets below hold the state and hand it to a painter in
 * paintEvent(). HoverButton funnels hover and press changes into feedbackChanged(), where circle
 * and soft buttons set a new target for m_fill, while text buttons just repaint. InkButton reacts
 * to presses alone, through m_press.
 */
#include "design/Buttons.h"

#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/Symbols.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tovali {

// Pressed is tested first, so a button both hovered and held down takes the pressed fill.
qreal ClassicCircleButtonStyle::fill(bool pressed, bool hovering)
{
    const auto& s = st::circleButton;
    return pressed ? s.pressed : hovering ? s.hovered : s.rest;
}

void ClassicCircleButtonStyle::paint(QPainter& p, const QRectF& r, qreal fill, Symbol symbol,
                                     bool enabled)
{
    const auto& s = st::circleButton;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(MonoColors::primary(fill));
    p.setPen(QPen(MonoColors::primary(s.border), 1));
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    Symbols::paint(p, r, symbol, MonoColors::primary(enabled ? 1.0 : 0.4), s.symbolSize);
    p.restore();
}

void CircleButtonLook::paint(QPainter& p, const QRectF& r, qreal fill, Symbol symbol, bool enabled)
{
    // Theme::drawsGlass() is never true here: no glass button style exists on Linux.
    ClassicCircleButtonStyle::paint(p, r, fill, symbol, enabled);
}

// Passes enabled as true, so the symbol is drawn at full strength whatever the widget's state.
void MenuButtonLook::paint(QPainter& p, const QRectF& r, Symbol symbol)
{
    ClassicCircleButtonStyle::paint(p, r, st::circleButton.rest, symbol, true);
}

void TextButtonStyle::paint(QPainter& p, const QRectF& r, const QString& text, bool hovering,
                            bool pressed)
{
    p.save();
    p.setOpacity(pressed ? st::textButton.pressedOpacity : 1.0);
    p.setPen(hovering ? MonoColors::primary() : MonoColors::secondary());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

qreal SoftButtonStyle::fill(bool pressed, bool hovering)
{
    const auto& s = st::softButton;
    return pressed ? s.pressed : hovering ? s.hovered : s.rest;
}

void SoftButtonStyle::paint(QPainter& p, const QRectF& r, const QString& text, qreal fill)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(MonoColors::primary(fill));
    p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p.setPen(MonoColors::primary());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

// Disabled wins over press: a button disabled mid-press takes disabledOpacity at once, whatever
// press holds.
qreal InkButtonStyle::opacity(bool enabled, qreal press)
{
    if (!enabled)
        return st::inkButton.disabledOpacity;
    return mix(1.0, st::inkButton.pressedOpacity, press);
}

void InkButtonStyle::paint(QPainter& p, const QRectF& r, const QString& text, bool enabled,
                           qreal press)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity(enabled, press));
    const qreal scale = mix(1.0, st::inkButton.pressedScale, press);
    const QPointF c = r.center();
    // Scales about the centre: c is moved to the origin, scaled and moved back, so it stays put.
    // At a scale of 0.9, a 100-wide capsule starting at 0 would span 5 to 95. Scaling alone would
    // pull it toward the painter's origin.
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    p.setPen(Qt::NoPen);
    p.setBrush(MonoColors::primary());
    p.drawRoundedRect(r, r.height() / 2.0, r.height() / 2.0);
    p.setPen(MonoColors::background());
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

HoverButton::HoverButton(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    // Qt has already updated isDown() when these signals arrive, and they also fire when a held
    // pointer leaves or re-enters the hit area. The call is virtual, so subclasses get their own
    // feedbackChanged().
    connect(this, &QAbstractButton::pressed, this, [this] { feedbackChanged(); });
    connect(this, &QAbstractButton::released, this, [this] { feedbackChanged(); });
}

void HoverButton::enterEvent(QEnterEvent* e)
{
    // Set before the call below, because overrides read hovering() to choose their look.
    m_hovering = true;
    feedbackChanged();
    QAbstractButton::enterEvent(e);
}

void HoverButton::leaveEvent(QEvent* e)
{
    m_hovering = false;
    feedbackChanged();
    QAbstractButton::leaveEvent(e);
}

CircleButton::CircleButton(Symbol symbol, const QString& label, QWidget* parent)
    : HoverButton(parent), m_symbol(symbol), m_fill(this, Motion::quick, st::circleButton.rest)
{
    setToolTip(label);
    setAccessibleName(label);
    // Virtual calls in a constructor stop at this class, so this uses CircleButton::sizeHint()
    // even for a subclass. The fixed square is what lets hitButton() take its radius from the
    // width alone.
    setFixedSize(sizeHint());
}

QSize CircleButton::sizeHint() const
{
    const int d = qCeil(st::circleButton.diameter);
    return QSize(d, d);
}

void CircleButton::feedbackChanged()
{
    m_fill.setTarget(ClassicCircleButtonStyle::fill(isDown(), hovering()));
}

bool CircleButton::hitButton(const QPoint& pos) const
{
    // Uses QRectF since QRect::center() rounds to whole pixels: a 30-wide button has its centre at
    // 15, not 14. With radius 15, (15, 0) hits, while the corner (0, 0), about 21 away, does not.
    const QPointF c = QRectF(rect()).center();
    const qreal r = width() / 2.0;
    return QLineF(c, pos).length() <= r;
}

void CircleButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    CircleButtonLook::paint(p, rect(), m_fill.value(), m_symbol, isEnabled());
}

GlassIconButton::GlassIconButton(Symbol symbol, const QString& label, std::function<void()> action,
                                 QWidget* parent)
    : CircleButton(symbol, label, parent)
{
    // Calling an empty std::function throws, so without an action nothing is connected. The lambda
    // keeps its own copy of a given one.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

MenuButton::MenuButton(Symbol symbol, QWidget* parent) : QToolButton(parent), m_symbol(symbol)
{
    setPopupMode(QToolButton::InstantPopup);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

QSize MenuButton::sizeHint() const
{
    const int d = qCeil(st::circleButton.diameter);
    return QSize(d, d);
}

void MenuButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    MenuButtonLook::paint(p, rect(), m_symbol);
}

TextButton::TextButton(const QString& text, QWidget* parent) : HoverButton(parent)
{
    setText(text);
    setFont(st::font(st::textButton.fontSize, st::textButton.weight));
}

QSize TextButton::sizeHint() const
{
    const qreal w = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * st::textButton.padding;
    return QSize(qCeil(w), qCeil(st::textButton.height));
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    TextButtonStyle::paint(p, rect(), text(), hovering(), isDown());
}

SoftButton::SoftButton(const QString& text, bool fullWidth, qreal height, QWidget* parent)
    : HoverButton(parent), m_height(height), m_fill(this, Motion::quick, st::softButton.rest)
{
    setText(text);
    setFont(st::font(st::softButton.fontSize, st::softButton.weight));
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SoftButton::sizeHint() const
{
    const qreal w = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * st::softButton.padding;
    return QSize(qCeil(w), qCeil(m_height));
}

void SoftButton::feedbackChanged()
{
    m_fill.setTarget(SoftButtonStyle::fill(isDown(), hovering()));
}

// Leaves the corners outside the drawn capsule unclickable: on a 100 by 30 button the ends have
// radius 15, so (0, 0) misses and (2, 15) hits.
bool SoftButton::hitButton(const QPoint& pos) const
{
    QPainterPath capsule;
    capsule.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
    return capsule.contains(pos);
}

void SoftButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    SoftButtonStyle::paint(p, rect(), text(), m_fill.value());
}

InkButton::InkButton(const QString& text, bool fullWidth, QWidget* parent)
    : QAbstractButton(parent), m_press(this, Motion::quick, 0)
{
    setText(text);
    setFont(st::font(st::inkButton.fontSize, st::inkButton.weight));
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, [this] { m_press.setTarget(1); });
    connect(this, &QAbstractButton::released, this, [this] { m_press.setTarget(0); });
}

QSize InkButton::sizeHint() const
{
    const qreal w = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * st::inkButton.padding;
    return QSize(qCeil(w), qCeil(st::inkButton.height));
}

// Takes the same function and inputs as paintEvent(), so it reports the opacity in use even
// halfway through a press.
qreal InkButton::drawnOpacity() const
{
    return InkButtonStyle::opacity(isEnabled(), m_press.value());
}

void InkButton::changeEvent(QEvent* e)
{
    // The disabled look depends on isEnabled(), which m_press does not track, so the change needs
    // its own repaint.
    if (e->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(e);
}

bool InkButton::hitButton(const QPoint& pos) const
{
    QPainterPath capsule;
    capsule.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
    return capsule.contains(pos);
}

void InkButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    InkButtonStyle::paint(p, rect(), text(), isEnabled(), m_press.value());
}

SymbolView::SymbolView(Symbol symbol, qreal size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size)
{
    // Rounded up so a fractional size still fits: 13.5 gives a 14-pixel square, with the symbol
    // drawn at 13.5.
    setFixedSize(qCeil(size), qCeil(size));
}

void SymbolView::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Without a colour set, primary is looked up at each paint rather than stored.
    Symbols::paint(p, rect(), m_symbol, m_color.value_or(MonoColors::primary()), m_size);
}

} // namespace tovali
