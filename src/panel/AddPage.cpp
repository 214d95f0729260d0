/*
 * Builds the form for a new account and keeps it in step with PanelState, which holds the name and
 * app chosen so far. Typing and picking write to that state, and its change signals lead to
 * update, which redraws the avatar, title, description and Continue button from it. Creating the
 * account is left to the PanelController.
 */
#include "panel/AddPage.h"

#include "core/PanelController.h"
#include "core/PanelState.h"
#include "design/Badges.h"
#include "design/InkButton.h"
#include "design/Inputs.h"
#include "design/SegmentedControl.h"
#include "design/SoftButton.h"
#include "design/Style.h"
#include "panel/PanelStyle.h"
#include "panel/PanelText.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tovali {

// The back action is handed to FormPage before m_panel is set, so it must not be called until
// construction is over.
AddPage::AddPage(PanelController& panel, PanelState& ui, QWidget* parent)
    : FormPage(
          QStringLiteral("New account"),
          {st::addPage.side, st::addPage.above, st::addPage.below, st::addPage.spacing},
          [this] { m_panel.goBackToList(); }, parent),
      m_panel(panel), m_ui(ui)
{
    const auto& s = st::addPage;
    QVBoxLayout* body = this->body();

    m_avatar = new Avatar(QStringLiteral("+"), false, s.avatarSize);
    body->addWidget(m_avatar, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(s.textSpacing);
    m_title = new PanelText(st::font(s.nameSize, QFont::DemiBold, s.nameTracking),
                            PanelText::Tone::primary, false);
    m_title->setAlignment(Qt::AlignHCenter);
    m_description = new PanelText(st::font(s.descriptionSize), PanelText::Tone::secondary, true);
    m_description->setAlignment(Qt::AlignHCenter);
    texts->addWidget(m_title);
    texts->addWidget(m_description);
    body->addLayout(texts);

    // Read once and captured by value below, so a segment's number keeps meaning the same app
    // while the page lives. With fewer than two apps there is nothing to choose and no picker is
    // made.
    const QList<AppKind> installed = m_panel.installedApps();
    if (installed.size() >= 2) {
        QStringList titles;
        for (AppKind kind : installed)
            titles.append(displayName(kind));
        m_picker = new SegmentedControl(titles);
        m_picker->setFixedWidth(s.pickerWidth);
        m_picker->setAccessibleName(QStringLiteral("Which app this account is for"));
        // indexOf gives -1 for an app that is not installed; the lower bound turns that into the
        // first segment.
        m_picker->setCurrentIndex(std::max(0, int(installed.indexOf(ui.newApp()))), false);
        connect(m_picker, &SegmentedControl::activated, this,
                [this, installed](int i) { m_ui.setNewApp(installed.value(i)); });
        body->addWidget(m_picker, 0, Qt::AlignHCenter);
    }

    m_field = new GlassField;
    m_field->setPlaceholderText(QStringLiteral("Name, e.g. Orsomo or Personal"));
    m_field->setAccessibleName(QStringLiteral("Name"));
    m_field->setText(ui.newName());
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_ui.setNewName(text); });
    // Return and Continue lead to the same add, which takes no name because typing has already put
    // it in PanelState.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_panel.add(); });
    body->addWidget(m_field);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(s.buttonSpacing);
    m_cancel = new SoftButton(QStringLiteral("Cancel"), true, s.cancelHeight);
    m_continue = new InkButton(QStringLiteral("Continue"), true);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { m_ui.cancelAdd(); });
    connect(m_continue, &QAbstractButton::clicked, this, [this] { m_panel.add(); });
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_continue, 1);
    body->addLayout(buttons);

    // The page is the context of these connections, so they end with it even if the state lives
    // on.
    connect(&ui, &PanelState::newNameChanged, this, [this] {
        const QString name = m_ui.newName();
        // A name just typed comes back through this signal; setting it again would throw the
        // cursor to the end.
        if (m_field->text() != name)
            m_field->setText(name);
        update(true);
    });
    connect(&ui, &PanelState::newAppChanged, this, [this, installed] {
        if (m_picker)
            m_picker->setCurrentIndex(int(installed.indexOf(m_ui.newApp())));
        update(true);
    });
    connect(&m_panel, &PanelController::focusFieldChanged, this, [this] {
        if (m_panel.focusField() == Field::newName)
            m_field->setFocus(Qt::OtherFocusReason);
    });
    // Fills in the texts for the first time, without animation; it needs every widget above to
    // exist.
    update(false);
}

QString AddPage::title() const
{
    return m_title->text();
}

QString AddPage::description() const
{
    return m_description->text();
}

// A name of blanks counts as none: the avatar shows "+", the title asks for a name and Continue is
// off. "  Personal " is shown as "Personal", while the state keeps the text as typed.
void AddPage::update(bool animated)
{
    const PanelState& ui = m_ui;
    // QString::trimmed takes spaces, tabs and line breaks at both ends alike.
    const QString name = ui.newName().trimmed();
    m_avatar->setInitials(name.isEmpty() ? QStringLiteral("+") : Profile::initials(name), animated);
    m_avatar->setOn(!name.isEmpty(), animated);
    m_title->setText(name.isEmpty() ? QStringLiteral("Name this account") : name, animated);
    // Any kind other than ChatGPT gets the Claude text, so a further app would need its own case
    // here.
    m_description->setText(
        ui.newApp() == AppKind::chatgpt
            ? QStringLiteral(
                  "It gets its own ChatGPT window and Codex sign-in, and stays signed in.")
            : QStringLiteral("It gets its own Claude window and stays signed in."));
    m_continue->setEnabled(!name.isEmpty());
}

} // namespace tovali
