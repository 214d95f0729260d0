#include "design/Buttons.h"

#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/Symbols.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace tovali {

CircleButton::CircleButton(const QString& symbol, const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_fill(this, Motion::quick, st::circleButton.rest)
{
    setToolTip(label);
    setAccessibleName(label);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, [this] { updateFill(); });
    connect(this, &QAbstractButton::released, this, [this] { updateFill(); });
}

QSize CircleButton::sizeHint() const
{
    const int d = qCeil(st::circleButton.diameter);
    return QSize(d, d);
}

void CircleButton::updateFill(bool animated)
{
    const auto& s = st::circleButton;
    m_fill.setTarget(isDown() ? s.pressed : m_hovering ? s.hovered : s.rest, animated);
}

void CircleButton::enterEvent(QEnterEvent* e)
{
    m_hovering = true;
    updateFill();
    QAbstractButton::enterEvent(e);
}

void CircleButton::leaveEvent(QEvent* e)
{
    m_hovering = false;
    updateFill();
    QAbstractButton::leaveEvent(e);
}

bool CircleButton::hitButton(const QPoint& pos) const
{
    const QPointF c = QRectF(rect()).center();
    const qreal r = width() / 2.0;
    return QLineF(c, pos).length() <= r;
}

void CircleButton::paintEvent(QPaintEvent*)
{
    const auto& s = st::circleButton;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(MonoColors::primary(m_fill.value()));
    p.setPen(QPen(MonoColors::primary(s.border), 1));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    Symbols::paint(p, rect(), m_symbol, MonoColors::primary(isEnabled() ? 1.0 : 0.4), s.symbolSize);
}

GlassIconButton::GlassIconButton(const QString& symbol, const QString& label,
                                 std::function<void()> action, QWidget* parent)
    : CircleButton(symbol, label, parent)
{
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action] { action(); });
}

MenuButton::MenuButton(const QString& symbol, QWidget* parent) : QToolButton(parent), m_symbol(symbol)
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
    const auto& s = st::circleButton;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(MonoColors::primary(s.rest));
    p.setPen(QPen(MonoColors::primary(s.border), 1));
    p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    Symbols::paint(p, rect(), m_symbol, MonoColors::primary(), s.symbolSize);
}

TextButton::TextButton(const QString& text, QWidget* parent) : QAbstractButton(parent)
{
    setText(text);
    setFont(st::font(st::textButton.fontSize, st::textButton.weight));
    setCursor(Qt::PointingHandCursor);
}

QSize TextButton::sizeHint() const
{
    const qreal w = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * st::textButton.padding;
    return QSize(qCeil(w), qCeil(st::textButton.height));
}

void TextButton::enterEvent(QEnterEvent* e)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(e);
}

void TextButton::leaveEvent(QEvent* e)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(isDown() ? st::textButton.pressedOpacity : 1.0);
    p.setPen(m_hovering ? MonoColors::primary() : MonoColors::secondary());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

SoftButton::SoftButton(const QString& text, bool fullWidth, qreal height, QWidget* parent)
    : QAbstractButton(parent), m_height(height), m_fill(this, Motion::quick, st::softButton.rest)
{
    setText(text);
    setFont(st::font(st::softButton.fontSize, st::softButton.weight));
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::pressed, this, [this] { updateFill(); });
    connect(this, &QAbstractButton::released, this, [this] { updateFill(); });
}

QSize SoftButton::sizeHint() const
{
    const qreal w = QFontMetricsF(font()).horizontalAdvance(text()) + 2 * st::softButton.padding;
    return QSize(qCeil(w), qCeil(m_height));
}

void SoftButton::updateFill(bool animated)
{
    const auto& s = st::softButton;
    m_fill.setTarget(isDown() ? s.pressed : m_hovering ? s.hovered : s.rest, animated);
}

void SoftButton::enterEvent(QEnterEvent* e)
{
    m_hovering = true;
    updateFill();
    QAbstractButton::enterEvent(e);
}

void SoftButton::leaveEvent(QEvent* e)
{
    m_hovering = false;
    updateFill();
    QAbstractButton::leaveEvent(e);
}

bool SoftButton::hitButton(const QPoint& pos) const
{
    QPainterPath capsule;
    capsule.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
    return capsule.contains(pos);
}

void SoftButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(MonoColors::primary(m_fill.value()));
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    p.setPen(MonoColors::primary());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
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

qreal InkButton::drawnOpacity() const
{
    if (!isEnabled())
        return st::inkButton.disabledOpacity;
    return mix(1.0, st::inkButton.pressedOpacity, m_press.value());
}

void InkButton::changeEvent(QEvent* e)
{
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
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(drawnOpacity());
    const qreal scale = mix(1.0, st::inkButton.pressedScale, m_press.value());
    const QPointF c = QRectF(rect()).center();
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    p.setPen(Qt::NoPen);
    p.setBrush(MonoColors::primary());
    p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
    p.setPen(MonoColors::background());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

SymbolView::SymbolView(const QString& symbol, qreal size, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_size(size)
{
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
    Symbols::paint(p, rect(), m_symbol, m_color.value_or(MonoColors::primary()), m_size);
}

} // namespace tovali
