/*
 * A text field, a switch, and a row that sets a title and an optional detail line beside such a
 * switch. Field and switch each keep one animated value, the edge's strength and the knob's place
 * from 0 to 1. Focus and check changes only move its target; paintEvent() draws from wherever the
 * value stands. Both ask for their colours while painting, so a repaint is enough to take on a
 * changed appearance.
 */
#include "design/Inputs.h"

#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/ToneLabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovali {

GlassField::GlassField(QWidget* parent)
    : QLineEdit(parent), m_border(this, Motion::quick, st::glassField.border)
{
    const auto& s = st::glassField;
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFont(st::font(s.fontSize));
    setTextMargins(int(s.padding), 0, int(s.padding), 0);
    setFixedHeight(qCeil(s.height));
    QPalette p = palette();
    // QLineEdit fills its background with Base after the rounded fill is painted, and would cover
    // it if this were opaque.
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    followAppearance();
}

void GlassField::followAppearance()
{
    // QLineEdit draws its text from the palette, so the palette takes the colours of the moment;
    // it only changes when the appearance did, so a paint schedules at most one more.
    const QColor text = MonoColors::primary();
    const QColor placeholder = MonoColors::tertiary();
    if (palette().color(QPalette::Text) == text &&
        palette().color(QPalette::PlaceholderText) == placeholder)
        return;
    QPalette p = palette();
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, placeholder);
    setPalette(p);
}

QSize GlassField::sizeHint() const
{
    return QSize(QLineEdit::sizeHint().width(), qCeil(st::glassField.height));
}

void GlassField::focusInEvent(QFocusEvent* e)
{
    m_focused = true;
    m_border.setTarget(st::glassField.focusedBorder);
    QLineEdit::focusInEvent(e);
}

void GlassField::focusOutEvent(QFocusEvent* e)
{
    m_focused = false;
    m_border.setTarget(st::glassField.border);
    QLineEdit::focusOutEvent(e);
}

void GlassField::paintEvent(QPaintEvent* e)
{
    followAppearance();
    const auto& s = st::glassField;
    {
        // The block ends this painter before QLineEdit opens its own, as a widget takes only one
        // painter at a time.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(MonoColors::primary(s.fill));
        p.setPen(QPen(MonoColors::primary(m_border.value()), 1));
        // A 1 px pen is centred on its path, so half a pixel of inset keeps the whole edge inside:
        // at 200 wide the path runs from 0.5 to 199.5 and the stroke from 0 to 200.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.radius, s.radius);
    }
    QLineEdit::paintEvent(e);
}

MonoToggle::MonoToggle(const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_knob(this, Motion::quick, 0)
{
    setCheckable(true);
    setAccessibleName(label);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

QSize MonoToggle::sizeHint() const
{
    return QSize(qCeil(st::monoToggle.width), qCeil(st::monoToggle.height));
}

QColor MonoToggle::tint(bool dark)
{
    const auto& s = st::monoToggle;
    return dark ? QColor::fromRgbF(s.darkTintWhite, s.darkTintWhite, s.darkTintWhite)
                : QColor::fromRgbF(s.lightTintR, s.lightTintG, s.lightTintB);
}

void MonoToggle::setOn(bool on, bool animated)
{
    // A state set by the program emits no toggled(), so listeners hear only of other changes.
    // setChecked() runs checkStateSet(), which starts an animated move; the setTarget() after it
    // must come last, so that the caller's choice of animation holds.
    const QSignalBlocker block(this);
    setChecked(on);
    m_knob.setTarget(on ? 1 : 0, animated);
}

void MonoToggle::checkStateSet()
{
    m_knob.setTarget(isChecked() ? 1 : 0);
}

// Qt skips checkStateSet() when the state changes from within nextCheckState(), as on a click, so
// the knob is sent on its way here too.
void MonoToggle::nextCheckState()
{
    QAbstractButton::nextCheckState();
    m_knob.setTarget(isChecked() ? 1 : 0);
}

void MonoToggle::paintEvent(QPaintEvent*)
{
    const auto& s = st::monoToggle;
    const qreal t = m_knob.value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, 0, s.width, s.height);
    QColor on = tint(MonoColors::dark());
    QColor off = MonoColors::primary(s.offFill);
    // Alpha is mixed along with the colour, so the track passes evenly from the off fill to the on
    // tint as the knob travels.
    const QColor fill =
        QColor::fromRgbF(mix(off.redF(), on.redF(), t), mix(off.greenF(), on.greenF(), t),
                         mix(off.blueF(), on.blueF(), t), mix(off.alphaF(), on.alphaF(), t));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(track, s.height / 2, s.height / 2);
    // The knob keeps the same inset at both ends: a track of 40 by 24 with an inset of 2 would
    // give a diameter of 20 and an x from 2 to 18.
    const qreal d = s.height - 2 * s.knobInset;
    const qreal x = mix(s.knobInset, s.width - s.knobInset - d, t);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 30), 0.5));
    p.drawEllipse(QRectF(x, s.knobInset, d, d));
}

ToggleRow::ToggleRow(const QString& title, const QString& detail, QWidget* parent) : QWidget(parent)
{
    const auto& s = st::toggleRow;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(s.horizontal), int(s.vertical), int(s.horizontal), int(s.vertical));
    row->setSpacing(int(s.spacing));
    auto* column = new QVBoxLayout;
    column->setSpacing(int(s.lineGap));
    auto* titleLabel = new ToneLabel(title, MonoColors::Tone::Primary);
    titleLabel->setFont(st::font(s.titleSize, QFont::Medium));
    column->addWidget(titleLabel);
    if (!detail.isEmpty()) {
        // Grows in height rather than truncating: its height is the layout's height for the
        // width it gets, known before any layout pass has run (offscreen renders have none).
        m_detail = new ToneLabel(detail, MonoColors::Tone::Secondary);
        m_detail->setWordWrap(true);
        m_detail->setFont(st::font(s.detailSize));
        column->addWidget(m_detail);
    }
    // Labels made without a parent get this widget as theirs once the column joins the row's
    // layout. The stretch gives the column the spare width, which keeps the switch at the end.
    row->addLayout(column, 1);
    row->addSpacing(int(s.minSpace));
    m_toggle = new MonoToggle(title);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
}

} // namespace tovali
