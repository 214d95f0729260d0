#pragma once

#include "core/AppKind.h"
#include "core/PanelPage.h"
#include "core/Profile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace tovali {

class ProfileStore;

// What the panel shows and what is being typed or edited in it. Shared by the panel's view and
// the application delegate; outlives the panel window's visibility, so the panel reopens where
// the user left it unless the hide rule resets it. Every field has one change signal, emitted
// after the change and only when the value changed. Main thread only.
class PanelState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    PanelPage page() const { return m_page; }
    // The direction of the latest page change: true when it went deeper, false back to the list.
    bool forward() const { return m_forward; }
    QString newName() const { return m_newName; }
    AppKind newApp() const { return m_newApp; }
    std::optional<Profile> signingIn() const { return m_signingIn; }
    QList<Profile> reopenAfterSignIn() const { return m_reopenAfterSignIn; }
    std::optional<QUuid> editingId() const { return m_editingId; }

    void setPage(const PanelPage& page);
    void setForward(bool forward);
    void setNewName(const QString& name);
    void setNewApp(AppKind app);
    void setSigningIn(const std::optional<Profile>& profile);
    void setReopenAfterSignIn(const QList<Profile>& profiles);
    void setEditingId(const std::optional<QUuid>& id);

    // Sets forward, then the page: observers see the direction before the page changes.
    void goForward(const PanelPage& page);
    void goBackToList();

    // The transitions the panel's pages and the application delegate call.

    // The list page's add action: an empty form, on an installed app where one is installed.
    void startAdd(const QList<AppKind>& installedApps);
    // The switcher's create row: the (already trimmed) text goes into the form; nothing is made.
    void beginAdd(const QString& text);
    // Creates the account from the trimmed name and goes on to its sign-in; absent (and nothing
    // changes) while the name is blank.
    std::optional<Profile> confirmAdd(ProfileStore& store);
    void cancelAdd();
    void openSettings();
    // Back from the settings or the sign-in page.
    void back();
    // Back to the list before the account is opened; with other instances to quit first, they
    // are remembered for reopening. The caller closes the panel and opens or quits.
    void startSignIn(const Profile& profile, const QList<Profile>& othersToQuit);
    // Empties the reopen list and returns the accounts to open one after another.
    QList<Profile> takeReopen();
    void dismissReopen();
    void startRename(const QUuid& id);
    // Stores the new name (the store ignores a blank one) and ends the rename.
    void commitRename(ProfileStore& store, const QString& name);
    void cancelRename();

    // Escape in the panel: true when the panel stays open (a rename ended, or a deeper page went
    // back), false when the panel should close.
    bool escape();
    // After the panel hid, for any reason.
    void panelHidden();
    // A show request by page name: "add", "settings", or the list for any other name except
    // those that show the switcher, hide the panel or write diagnostics, which change nothing.
    void showRequest(const QString& page);

signals:
    void pageChanged();
    void forwardChanged();
    void newNameChanged();
    void newAppChanged();
    void signingInChanged();
    void reopenAfterSignInChanged();
    void editingIdChanged();

private:
    PanelPage m_page;
    bool m_forward = true;
    QString m_newName;
    AppKind m_newApp = AppKind::claude;
    std::optional<Profile> m_signingIn;
    QList<Profile> m_reopenAfterSignIn;
    std::optional<QUuid> m_editingId;
};

} // namespace tovali
