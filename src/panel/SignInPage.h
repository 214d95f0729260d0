#pragma once

#include "core/Profile.h"

#include <QList>
#include <QWidget>

namespace tovali {

class InkButton;
class PanelText;
class PanelView;
class StepList;
class TextButton;

// The guided first sign-in of a new account: what will happen, in three steps, and the button
// that starts it. Follows the running instances live: when other windows of the account's app
// are open it says they close for the moment of the sign-in.
class SignInPage : public QWidget {
    Q_OBJECT
public:
    SignInPage(PanelView& view, const Profile& profile, QWidget* parent = nullptr);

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

    PanelView& m_view;
    Profile m_profile;
    QList<Profile> m_others;
    StepList* m_steps;
    QWidget* m_note;
    PanelText* m_noteText;
    InkButton* m_main;
    TextButton* m_later;
};

} // namespace tovali
