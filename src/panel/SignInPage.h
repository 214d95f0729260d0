#pragma once

#include "core/Profile.h"

#include "panel/FormPage.h"
#include <QList>

namespace tovali {

class InkButton;
class Launcher;
class PanelController;
class PanelText;
class StepList;
class TextButton;

// The guided first sign-in of a new account: what will happen, in three steps, and the button
// that starts it. Follows the running instances live: when other windows of the account's app
// are open it says they close for the moment of the sign-in.
class SignInPage : public FormPage {
    Q_OBJECT
public:
    // Follows the launcher's running instances.
    SignInPage(PanelController& panel, Launcher& launcher, const Profile& profile,
               QWidget* parent = nullptr);

    const Profile& profile() const { return m_profile; }
    // The other windows the sign-in closes, as the page was last built from.
    QList<Profile> others() const { return m_others; }
    // Parts, for tests and the gallery.
    StepList* steps() const { return m_steps; }
    // The note, or empty while no other window is open.
    QString noteText() const;
    InkButton* mainButton() const { return m_main; }
    TextButton* laterButton() const { return m_later; }

    // The three steps for an account, with these other windows open.
    static QStringList stepTexts(const Profile& profile, const QList<Profile>& others);

private:
    void refresh();

    PanelController& m_panel;
    Profile m_profile;
    QList<Profile> m_others;
    StepList* m_steps;
    QWidget* m_note;
    PanelText* m_noteText;
    InkButton* m_main;
    TextButton* m_later;
};

} // namespace tovali
