/*
 * Offers to bring back the windows closed for a sign-in, and shows itself only while the panel
 * state lists accounts to reopen. Signals from the panel state and the launcher all lead to
 * refresh, which rewrites the texts and passes the wanted presence to setPresent. That either
 * settles at once or swaps the content for a still image that paintEvent draws from the presence
 * value, until a timer calls settle to restore the real widgets. The buttons never hide the card
 * themselves; they act on the controller or the panel state, and the card follows the resulting
 * signal.
 */
#include "panel/ReopenCard.h"

#include "core/PanelController.h"
#include "core/PanelState.h"
#include "core/TrayTitle.h"
#include "design/Badges.h"
#include "design/InkButton.h"
#include "design/MonoColors.h"
#include "design/Motion.h"
#include "design/SoftButton.h"
#include "design/Style.h"
#include "design/Surfaces.h"
#include "launcher/Launcher.h"
#include "panel/PanelStyle.h"
#include "panel/PanelText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tovali {

ReopenCard::ReopenCard(PanelController& panel, PanelState& ui, Launcher& launcher, QWidget* parent)
    : QWidget(parent), m_panel(panel), m_ui(ui), m_launcher(launcher),
      m_presence(this, Motion::page, 0)
{
    const auto& s = st::reopenCard;
    const auto& list = st::listPage;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(list.reopenSide, 0, list.reopenSide, list.reopenBelow);
    auto* face = new Card(s.card);
    m_content = face;
    outer->addWidget(m_content);

    QBoxLayout* column = face->contentLayout();
    column->setContentsMargins(s.padding, s.padding, s.padding, s.padding);
    column->setSpacing(s.spacing);
    auto* head = new QHBoxLayout;
    head->setSpacing(s.headSpacing);
    m_avatar = new Avatar(QString(), false, s.avatarSize);
    head->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(s.textSpacing);
    m_title = new PanelText(st::font(s.titleSize, QFont::DemiBold), PanelText::Tone::primary, true);
    m_body = new PanelText(st::font(s.bodySize), PanelText::Tone::secondary, true);
    texts->addWidget(m_title);
    texts->addWidget(m_body);
    head->addLayout(texts, 1);
    column->addLayout(head);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(s.buttonSpacing);
    m_reopen = new InkButton(QStringLiteral("Reopen windows"), true);
    m_notNow = new SoftButton(QStringLiteral("Not now"), false, s.notNowHeight);
    connect(m_reopen, &QAbstractButton::clicked, this, [this] { m_panel.reopenAfterSignIn(); });
    connect(m_notNow, &QAbstractButton::clicked, this, [this] { m_ui.dismissReopen(); });
    buttons->addWidget(m_reopen, 1);
    buttons->addWidget(m_notNow);
    column->addLayout(buttons);

    connect(&m_ui, &PanelState::reopenAfterSignInChanged, this, &ReopenCard::refresh);
    connect(&m_ui, &PanelState::signingInChanged, this, &ReopenCard::refresh);
    connect(&m_launcher, &Launcher::runningChanged, this, &ReopenCard::refresh);
    connect(&m_launcher, &Launcher::busyChanged, this, &ReopenCard::refresh);
    // A child widget would otherwise appear along with its parent. With an empty reopen list
    // refresh changes nothing about visibility, since m_present is already false, so the card has
    // to start hidden.
    hide();
    refresh();
}

QString ReopenCard::names(const QList<Profile>& accounts)
{
    constexpr qsizetype kNamed = 3;
    // mid returns a new list, so shortening the names here leaves the caller's accounts as they
    // are.
    QList<Profile> named = accounts.mid(0, kNamed);
    for (Profile& p : named)
        p.name = TrayTitle::shortened(p.name);
    if (accounts.size() <= kNamed)
        return PanelText::names(named);
    QStringList first;
    for (const Profile& p : named)
        first.append(p.name);
    // Five accounts give 5 - 3 = 2, so "A, B, C and 2 others"; four give "A, B, C and 1 other".
    // Three or fewer were already joined above.
    const qsizetype others = accounts.size() - kNamed;
    return first.join(QStringLiteral(", ")) + QStringLiteral(" and ") + QString::number(others) +
           (others == 1 ? QStringLiteral(" other") : QStringLiteral(" others"));
}

QString ReopenCard::title() const
{
    return m_title->text();
}

QString ReopenCard::body() const
{
    return m_body->text();
}

void ReopenCard::refresh()
{
    const QList<Profile> reopen = m_ui.reopenAfterSignIn();
    const auto signingIn = m_ui.signingIn();
    if (!reopen.isEmpty()) {
        // The texts stay as they were while the card goes, so it fades out whole.
        m_avatar->setVisible(signingIn.has_value());
        // With no account signing in, the avatar is hidden and the title speaks of "the new
        // account" instead of a name.
        if (signingIn) {
            m_avatar->setInitials(Profile::initials(signingIn->name), false);
            m_avatar->setOn(m_launcher.isRunning(*signingIn));
        }
        m_title->setText(QStringLiteral("Signed in to ") +
                         (signingIn ? TrayTitle::shortened(signingIn->name)
                                    : QStringLiteral("the new account")) +
                         QStringLiteral("?"));
        m_body->setText(QStringLiteral("Bring back ") + names(reopen) +
                        QStringLiteral(". They're still signed in."));
    }
    // Set on every refresh, even with an empty list, so the button follows the launcher's busy
    // state through busyChanged.
    m_reopen->setEnabled(!m_launcher.busy());
    setPresent(!reopen.isEmpty(), true);
}

// Does nothing when the presence is unchanged, so the many signals that lead to refresh do not
// restart a running fade.
void ReopenCard::setPresent(bool present, bool animated)
{
    if (present == m_present)
        return;
    m_present = present;
    // Whether the page it stands on is on screen: the card itself is hidden before it comes.
    animated = animated && parentWidget() && parentWidget()->isVisible();
    if (present)
        show();
    if (!animated) {
        m_presence.setTarget(present ? 1 : 0, false);
        settle();
        return;
    }
    // The content is drawn as one still image while it scales and fades, and holds its height.
    if (QLayout* l = layout())
        l->activate();
    // A transition still under way may have left the content hidden, so it is shown again before
    // the still is taken. The layout was activated just above so that the still has the content's
    // current size.
    m_content->show();
    m_still = m_content->grab();
    // Fixed before the content is hidden, because a hidden widget drops out of the layout and the
    // size hint would shrink. A leaving card that is 120 high stays at 120; an arriving one takes
    // its size hint.
    setFixedHeight(height() > 0 && !present ? height() : sizeHint().height());
    m_content->hide();
    m_presence.setTarget(present ? 1 : 0, true);
    // The real content comes back once the spring has settled.
    QTimer::singleShot(Motion::page.durationMs() + Motion::settleMarginMs, this, [this] {
        // m_present is read when the timer fires, not when it was started, so the card settles in
        // its latest state. The timer is tied to the card and does not fire after its destruction.
        m_presence.setTarget(m_present ? 1 : 0, false);
        settle();
    });
}

// Ends a transition, or stands in for one when nothing is animated. Dropping the still stops
// paintEvent from drawing, and resetting both height limits undoes setFixedHeight so the card can
// follow its content again.
void ReopenCard::settle()
{
    m_still = QPixmap();
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    m_content->show();
    setVisible(m_present);
    update();
}

void ReopenCard::paintEvent(QPaintEvent*)
{
    if (m_still.isNull())
        return;
    const auto& s = st::reopenCard;
    const qreal t = m_presence.value();
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(t);
    // The hidden content keeps its last geometry, which tells where the still belongs.
    const QRectF frame = m_content->geometry();
    const qreal scale = mix(s.hiddenScale, 1.0, t);
    // The origin moves to the frame's centre, is scaled, then moves back by half the frame, so the
    // card shrinks towards its middle instead of its top left corner.
    p.translate(frame.center());
    p.scale(scale, scale);
    p.translate(-frame.width() / 2, -frame.height() / 2);
    // The source is the still's full pixel size and the target the frame's logical size, so a
    // still with more pixels on a high-density screen still fits the frame.
    p.drawPixmap(QRectF(QPointF(0, 0), frame.size()), m_still, QRectF(m_still.rect()));
}

} // namespace tovali
