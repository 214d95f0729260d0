#include "switcher/ui/SwitcherRow.h"

#include "core/Profile.h"
#include "design/Badges.h"
#include "design/MonoColors.h"
#include "design/Style.h"
#include "design/Symbols.h"
#include "switcher/ui/SwitcherStyle.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace tovali {

namespace {

// An account's name is set a little tighter than the create row's title.
QFont titleFont(bool account)
{
    const auto& s = st::switcher;
    return st::font(s.titleSize, s.titleWeight, account ? s.titleTracking : 0);
}

QFont subtitleFont()
{
    return st::font(st::switcher.subtitleSize);
}

QColor faded(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace

SwitcherRow::SwitcherRow(QWidget* parent)
    : QAbstractButton(parent),
      m_avatar(new Avatar(QString(), false, st::switcher.avatarSize, this)),
      m_highlight(this, Motion::quick, 0)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(st::switcher.rowHeight);
    // The row is one element for assistive technology; its parts only draw.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SwitcherRow::sizeHint() const
{
    const auto& s = st::switcher;
    return QSize(s.width - 2 * s.listMargin, s.rowHeight);
}

void SwitcherRow::setRow(const SwitcherModel::Row& row, bool animated)
{
    // Unchanged rows are not drawn again: a switcher opened on the same list as last time puts
    // its last frame back on screen at once.
    const bool same = row.title == m_row.title && row.subtitle == m_row.subtitle &&
                      row.badge == m_row.badge && row.isCreate == m_row.isCreate &&
                      row.lit == m_row.lit && row.selected == m_row.selected;
    if (same && m_highlight.value() == m_highlight.target())
        return;
    const bool badgeChanged = row.badge != m_row.badge;
    m_row = row;
    setAccessibleName(row.title);
    setAccessibleDescription(row.subtitle);

    m_avatar->setVisible(!row.isCreate);
    if (!row.isCreate) {
        m_avatar->setInitials(Profile::initials(row.title), false);
        m_avatar->setOn(row.lit, animated);
    }
    // A key cap's text is fixed when it is made.
    if (badgeChanged) {
        delete m_badge;
        m_badge = nullptr;
        if (row.badge) {
            m_badge = new KeyCap(*row.badge, this);
            m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_badge->show();
        }
    }
    m_highlight.setTarget(row.selected ? 1 : 0, animated);
    placeChildren();
    update();
}

QRectF SwitcherRow::avatarRect() const
{
    const auto& s = st::switcher;
    return QRectF(s.rowMargin, (height() - s.avatarSize) / 2, s.avatarSize, s.avatarSize);
}

qreal SwitcherRow::textLeft() const
{
    const auto& s = st::switcher;
    return s.rowMargin + s.avatarSize + s.rowSpacing;
}

QRectF SwitcherRow::returnSymbolRect() const
{
    const auto& s = st::switcher;
    qreal right = width() - s.rowMargin;
    if (m_badge)
        right -= m_badge->width() + s.rowSpacing;
    const qreal size = s.returnSymbolSize;
    return QRectF(right - size, (height() - size) / 2, size, size);
}

qreal SwitcherRow::textRight() const
{
    const auto& s = st::switcher;
    // The return symbol's place is kept while it is hidden, so the text does not move as the
    // selection passes.
    if (!m_row.isCreate)
        return returnSymbolRect().left() - s.rowSpacing;
    return m_badge ? m_badge->x() - s.rowSpacing : width() - s.rowMargin;
}

void SwitcherRow::placeChildren()
{
    const auto& s = st::switcher;
    m_avatar->move(avatarRect().topLeft().toPoint());
    if (m_badge) {
        const QSize size = m_badge->sizeHint();
        m_badge->setGeometry(width() - s.rowMargin - size.width(), (height() - size.height()) / 2,
                             size.width(), size.height());
    }
}

void SwitcherRow::resizeEvent(QResizeEvent* e)
{
    placeChildren();
    QAbstractButton::resizeEvent(e);
}

void SwitcherRow::mouseMoveEvent(QMouseEvent* e)
{
    // Selection follows the pointer only when it moves: a window that opens under a resting
    // pointer, or rows that shift under it while typing, leave the selection alone.
    if (onHover)
        onHover();
    QAbstractButton::mouseMoveEvent(e);
}

void SwitcherRow::paintEvent(QPaintEvent*)
{
    const auto& s = st::switcher;
    const qreal h = m_highlight.value();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    if (h > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(MonoColors::primary(s.selectedFill * h));
        p.drawRoundedRect(QRectF(rect()), s.rowRadius, s.rowRadius);
    }

    if (m_row.isCreate) {
        const QRectF circle = avatarRect();
        QPen dashed(MonoColors::primary(s.createLine), s.createLineWidth);
        // Dash lengths are counted in line widths.
        dashed.setDashPattern({s.createDash / s.createLineWidth, s.createDash / s.createLineWidth});
        p.setPen(dashed);
        p.setBrush(Qt::NoBrush);
        const qreal inset = s.createLineWidth / 2;
        p.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
        Symbols::paint(p, circle, Symbol::Add, MonoColors::secondary(), s.plusSymbolSize);
    }

    // The name above the state, as one block centred on the row.
    const QFont title = titleFont(!m_row.isCreate);
    const QFont subtitle = subtitleFont();
    const QFontMetricsF tm(title), sm(subtitle);
    const qreal blockHeight = tm.height() + s.textGap + sm.height();
    const qreal top = (height() - blockHeight) / 2;
    const qreal left = textLeft();
    const qreal width = std::max<qreal>(0, textRight() - left);

    p.setFont(title);
    p.setPen(MonoColors::primary());
    p.drawText(QRectF(left, top, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(m_row.title, Qt::ElideRight, width));
    p.setFont(subtitle);
    p.setPen(MonoColors::secondary());
    p.drawText(QRectF(left, top + tm.height() + s.textGap, width, sm.height()),
               Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(m_row.subtitle, Qt::ElideRight, width));

    if (!m_row.isCreate && h > 0)
        Symbols::paint(p, returnSymbolRect(), Symbol::Return, faded(MonoColors::secondary(), h),
                       s.returnSymbolSize);
}

} // namespace tovali
