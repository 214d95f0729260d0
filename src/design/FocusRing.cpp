/*
 * Shows an outline around the focused control while the keyboard is in use and hides it once a
 * mouse button is pressed. An application-wide event filter switches m_keyboard, and update()
 * works everything out afresh from that flag and the current focus widget. A window gets its own
 * ring widget when one is first needed, found again later by object name; m_ring and m_target hold
 * the ring and the control in use.
 */
#include "design/FocusRing.h"

#include "design/MonoColors.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovali {

namespace {

// The ring itself: a rounded outline around the rectangle it is given, within its own bounds.
class RingWidget : public QWidget {
public:
    explicit RingWidget(QWidget* window) : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("focusRing"));
    }
    qreal radius = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& s = st::focusRing;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(MonoColors::primary(s.opacity), s.width));
        p.setBrush(Qt::NoBrush);
        const qreal half = s.width / 2;
        const QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
        // Makes the outline's corners concentric with the control's: for width 2, gap 2 and
        // control radius 6, the stroke's middle runs 3 outside the control, so its radius is 9.
        const qreal outer = radius + s.gap + half;
        p.drawRoundedRect(r, outer, outer);
    }
};

// Accepts every key but the listed modifiers, so typing a letter counts as well as Tab or an
// arrow.
bool isNavigationKey(const QKeyEvent* key)
{
    // Modifier presses alone (Ctrl of a shortcut being held) do not bring the ring.
    switch (key->key()) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return false;
    default:
        return true;
    }
}

} // namespace

FocusRing& FocusRing::instance()
{
    // Lives on the heap because it is a child of qApp, which deletes it. The QApplication must
    // exist before the first call.
    static FocusRing* ring = new FocusRing;
    return *ring;
}

FocusRing::FocusRing() : QObject(qApp)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this] { update(); });
}

void FocusRing::setKeyboardInUse(bool inUse)
{
    if (m_keyboard == inUse)
        return;
    m_keyboard = inUse;
    update();
}

QWidget* FocusRing::ringedWidget() const
{
    return m_ring && m_ring->isVisible() ? m_target.data() : nullptr;
}

QWidget* FocusRing::ringOf(const QWidget* window) const
{
    return window ? window->findChild<QWidget*>(QStringLiteral("focusRing"),
                                                Qt::FindDirectChildrenOnly)
                  : nullptr;
}

qreal FocusRing::radiusFor(const QWidget* widget)
{
    if (widget->property("focusCapsule").toBool())
        return std::min(widget->width(), widget->height()) / 2.0;
    const QVariant radius = widget->property("focusRadius");
    if (radius.isValid())
        return radius.toReal();
    // The default is capped at half the shorter side: 8 on a control 10 high becomes 5. A
    // focusRadius found above is used as given.
    return std::min<qreal>(st::focusRing.defaultRadius,
                           std::min(widget->width(), widget->height()) / 2.0);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (!m_keyboard && isNavigationKey(static_cast<QKeyEvent*>(event)))
            setKeyboardInUse(true);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_keyboard)
            setKeyboardInUse(false);
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // update() moves and shows the ring, whose own events pass through here too; matching only
        // the target keeps them from calling update() again.
        if (watched == m_target)
            update();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::update()
{
    QWidget* focus = QApplication::focusWidget();
    // Only Tovali's own controls that take the keyboard by Tab; a window itself gets none.
    const bool ringed = m_keyboard && focus && !focus->isWindow() && focus->isVisible() &&
                        (focus->focusPolicy() & Qt::TabFocus);
    if (!ringed) {
        if (m_ring)
            m_ring->hide();
        m_target = nullptr;
        return;
    }
    QWidget* window = focus->window();
    // The cast relies on this object name belonging only to RingWidget among a window's direct
    // children.
    auto* ring = static_cast<RingWidget*>(ringOf(window));
    if (!ring)
        ring = new RingWidget(window);
    if (m_ring && m_ring != ring)
        m_ring->hide();
    m_ring = ring;
    m_target = focus;
    const auto& s = st::focusRing;
    const int outset = int(std::ceil(s.width + s.gap));
    const QRect area(focus->mapTo(window, QPoint(0, 0)), focus->size());
    ring->radius = radiusFor(focus);
    ring->setGeometry(area.adjusted(-outset, -outset, outset, outset));
    ring->raise();
    ring->show();
    // Repaints even when the geometry is unchanged, since the radius may differ.
    ring->QWidget::update();
}

} // namespace tovali
