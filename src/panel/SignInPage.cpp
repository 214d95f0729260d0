#include "panel/SignInPage.h"

#include "design/Badges.h"
#include "design/InkButton.h"
#include "design/MonoColors.h"
#include "design/PageHeader.h"
#include "design/StepList.h"
#include "design/Style.h"
#include "design/SymbolView.h"
#include "design/TextButton.h"
#include "launcher/Launcher.h"
#include "panel/PanelStyle.h"
#include "panel/PanelText.h"
#include "panel/PanelView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovali {

namespace {

// The rounded fill the note stands on.
class NoteCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const auto& s = st::signInPage;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(MonoColors::primary(s.noteFill));
        p.drawRoundedRect(QRectF(rect()), s.noteRadius, s.noteRadius);
    }
};

} // namespace

QStringList SignInPage::stepTexts(const Profile& profile, const QList<Profile>& others)
{
    const QString app = displayName(profile.app);
    QStringList steps;
    steps.append(others.isEmpty()
                     ? QStringLiteral("A new ") + app +
                           QStringLiteral(" window opens on the sign-in screen.")
                     : QStringLiteral("Your open ") + app +
                           QStringLiteral(" windows close for a moment, so the sign-in can only "
                                          "land in the new one."));
    steps.append(profile.app == AppKind::chatgpt
                     ? QStringLiteral("Sign in with Google, Apple, Microsoft or your email.")
                     : QStringLiteral("Sign in with Google or your email."));
    if (!others.isEmpty())
        steps.append(QStringLiteral("Click Tovali in the system tray and reopen the others."));
    else if (profile.app == AppKind::chatgpt)
        steps.append(QStringLiteral("Its Codex sign-in is kept apart too, in ") +
                     PanelView::codexPlace(profile) + QStringLiteral("."));
    else
        steps.append(QStringLiteral("That's it. It stays signed in from now on."));
    return steps;
}

SignInPage::SignInPage(PanelView& view, const Profile& profile, QWidget* parent)
    : QWidget(parent), m_view(view), m_profile(profile)
{
    const auto& s = st::signInPage;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(
        new PageHeader(QStringLiteral("Sign in"), {}, [this] { m_view.goBackToList(); }));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(s.side, s.above, s.side, s.below);
    body->setSpacing(s.spacing);
    column->addLayout(body);

    auto* account = new QHBoxLayout;
    account->setSpacing(s.accountSpacing);
    account->addWidget(new Avatar(Profile::initials(profile.name), false, s.avatarSize), 0,
                       Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(s.accountTextSpacing);
    auto* name = new PanelText(st::font(s.nameSize, QFont::DemiBold, s.nameTracking),
                               PanelText::Tone::primary, false);
    name->setText(profile.name);
    auto* once = new PanelText(st::font(s.onceSize), PanelText::Tone::secondary, false);
    once->setText(QStringLiteral("Once. After that it stays signed in."));
    texts->addWidget(name);
    texts->addWidget(once);
    account->addLayout(texts, 1);
    body->addLayout(account);

    m_steps = new StepList;
    body->addWidget(m_steps);

    m_note = new NoteCard;
    auto* note = new QHBoxLayout(m_note);
    note->setContentsMargins(s.notePadding, s.notePadding, s.notePadding, s.notePadding);
    note->setSpacing(s.noteSpacing);
    auto* symbol = new SymbolView(Symbol::Windows, s.noteSymbolSize);
    symbol->setTone(MonoColors::Tone::Secondary);
    auto* symbolBox = new QVBoxLayout;
    symbolBox->setContentsMargins(0, s.noteSymbolDrop, 0, 0);
    symbolBox->addWidget(symbol);
    symbolBox->addStretch(1);
    note->addLayout(symbolBox);
    m_noteText = new PanelText(st::font(s.noteTextSize), PanelText::Tone::secondary, true);
    note->addWidget(m_noteText, 1, Qt::AlignTop);
    body->addWidget(m_note);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(s.buttonSpacing);
    m_main = new InkButton(QString(), true);
    connect(m_main, &QAbstractButton::clicked, this,
            [this] { m_view.startSignIn(m_profile, m_others); });
    m_later = new TextButton(QStringLiteral("Later"));
    connect(m_later, &QAbstractButton::clicked, this, [this] { m_view.goBackToList(); });
    buttons->addWidget(m_main);
    buttons->addWidget(m_later, 0, Qt::AlignHCenter);
    body->addLayout(buttons);

    connect(m_view.inputs().launcher, &Launcher::runningChanged, this, &SignInPage::refresh);
    refresh();
}

QString SignInPage::noteText() const
{
    return m_note->isHidden() ? QString() : m_noteText->text();
}

void SignInPage::refresh()
{
    m_others = m_view.otherOpenWindows(m_profile);
    m_steps->setSteps(stepTexts(m_profile, m_others));
    m_note->setVisible(!m_others.isEmpty());
    m_noteText->setText(QStringLiteral("Closes ") + PanelView::names(m_others) +
                        QStringLiteral(". A reply that is still being written will stop."));
    m_main->setText(m_others.isEmpty() ? QStringLiteral("Open sign-in window")
                                       : QStringLiteral("Close others and sign in"));
    m_main->setAccessibleName(m_main->text());
}

} // namespace tovali
