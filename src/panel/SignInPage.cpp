/*
 * Shows the account, three steps, a warning note and the button that starts the sign-in. The
 * wording depends on which other windows of the account's app are open, and refresh() is the one
 * place that reads that list and updates the steps, note and button from it. It runs once at the
 * end of construction and again whenever the launcher reports a change in what is running. The
 * main button passes on the same stored list, so the windows handed to the controller are the ones
 * the page last named.
 */
#include "panel/SignInPage.h"

#include "core/PanelController.h"
#include "design/Badges.h"
#include "design/InkButton.h"
#include "design/MonoColors.h"
#include "design/StepList.h"
#include "design/Style.h"
#include "design/Surfaces.h"
#include "design/SymbolView.h"
#include "design/TextButton.h"
#include "launcher/Launcher.h"
#include "panel/PanelStyle.h"
#include "panel/PanelText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tovali {

// Returns three steps in every case, chosen by the app and by whether other windows are open. For
// a ChatGPT account with none open, they are the new window, the longer list of sign-in choices
// and the place of its Codex sign-in.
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
    // Open windows take precedence over the app here: a ChatGPT account with others open gets the
    // reopening step, and the Codex place is not mentioned.
    if (!others.isEmpty())
        steps.append(QStringLiteral("Click Tovali in the system tray and reopen the others."));
    else if (profile.app == AppKind::chatgpt)
        steps.append(QStringLiteral("Its Codex sign-in is kept apart too, in ") +
                     PanelText::codexPlace(profile) + QStringLiteral("."));
    else
        steps.append(QStringLiteral("That's it. It stays signed in from now on."));
    return steps;
}

// The page keeps its own copy of the profile, so later refreshes and the button use the account as
// it was when the page was made.
SignInPage::SignInPage(PanelController& panel, Launcher& launcher, const Profile& profile,
                       QWidget* parent)
    : FormPage(
          QStringLiteral("Sign in"),
          {st::signInPage.side, st::signInPage.above, st::signInPage.below, st::signInPage.spacing},
          [this] { m_panel.goBackToList(); }, parent),
      m_panel(panel), m_profile(profile)
{
    const auto& s = st::signInPage;
    QVBoxLayout* body = this->body();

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

    auto* noteCard = new Card(s.noteCard);
    m_note = noteCard;
    noteCard->contentLayout()->setContentsMargins(s.notePadding, s.notePadding, s.notePadding,
                                                  s.notePadding);
    auto* note = new QHBoxLayout;
    note->setSpacing(s.noteSpacing);
    noteCard->contentLayout()->addLayout(note);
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
    // Created without text because refresh() picks the label.
    m_main = new InkButton(QString(), true);
    // The list is read at the time of the click, so it reflects the latest refresh and not the
    // state at construction.
    connect(m_main, &QAbstractButton::clicked, this,
            [this] { m_panel.startSignIn(m_profile, m_others); });
    m_later = new TextButton(QStringLiteral("Later"));
    connect(m_later, &QAbstractButton::clicked, this, [this] { m_panel.goBackToList(); });
    buttons->addWidget(m_main);
    buttons->addWidget(m_later, 0, Qt::AlignHCenter);
    body->addLayout(buttons);

    connect(&launcher, &Launcher::runningChanged, this, &SignInPage::refresh);
    // Must stay after all the widgets are created, since refresh() writes to the steps, note and
    // main button without checking them.
    refresh();
}

QString SignInPage::noteText() const
{
    // isHidden() tells whether the note itself was hidden, while isVisible() would also be false
    // whenever the page is not on screen. The text is therefore available before the page is
    // shown.
    return m_note->isHidden() ? QString() : m_noteText->text();
}

// The list is stored first, and everything below derives from it. With two others open, the note
// names both and the button reads "Close others and sign in"; when the last one closes, the note
// disappears and the label returns to "Open sign-in window".
void SignInPage::refresh()
{
    m_others = m_panel.otherOpenWindows(m_profile);
    m_steps->setSteps(stepTexts(m_profile, m_others));
    m_note->setVisible(!m_others.isEmpty());
    // Written even when the list is empty, which does no harm because the card is hidden then and
    // noteText() returns an empty string.
    m_noteText->setText(QStringLiteral("Closes ") + PanelText::names(m_others) +
                        QStringLiteral(". A reply that is still being written will stop."));
    m_main->setText(m_others.isEmpty() ? QStringLiteral("Open sign-in window")
                                       : QStringLiteral("Close others and sign in"));
    // Set again with each label change, so that assistive technology does not announce the
    // previous action.
    m_main->setAccessibleName(m_main->text());
}

} // namespace tovali
