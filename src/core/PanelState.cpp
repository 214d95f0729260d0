/*
 * Every write to the panel's state ends in one helper that skips equal values, and the transitions
 * are built from the setters, so observers get a separate signal for each field that really
 * changed. Adding runs from startAdd or beginAdd through confirmAdd to the sign-in page. From
 * there startSignIn returns to the list and, when other instances must quit, records the account
 * and those instances until takeReopen or dismissReopen clears both. A transition can emit several
 * signals in turn, so a directly connected slot may run while later fields still hold their old
 * values.
 */
#include "core/PanelState.h"

#include "core/ProfileStore.h"

namespace tovali {

namespace {

// Assigns and publishes only a real change.
template <typename T, typename Signal>
void assign(PanelState* state, T& field, const T& value, Signal signal)
{
    if (field == value)
        return;
    // Written before the signal, so a directly connected slot reads the new value; if it sets the
    // same value again, the comparison above ends the round.
    field = value;
    emit(state->*signal)();
}

} // namespace

void PanelState::setPage(const PanelPage& page)
{
    assign(this, m_page, page, &PanelState::pageChanged);
}
void PanelState::setForward(bool forward)
{
    assign(this, m_forward, forward, &PanelState::forwardChanged);
}
void PanelState::setNewName(const QString& name)
{
    assign(this, m_newName, name, &PanelState::newNameChanged);
}
void PanelState::setNewApp(AppKind app)
{
    assign(this, m_newApp, app, &PanelState::newAppChanged);
}
void PanelState::setSigningIn(const std::optional<Profile>& profile)
{
    assign(this, m_signingIn, profile, &PanelState::signingInChanged);
}
void PanelState::setReopenAfterSignIn(const QList<Profile>& profiles)
{
    assign(this, m_reopenAfterSignIn, profiles, &PanelState::reopenAfterSignInChanged);
}
void PanelState::setEditingId(const std::optional<QUuid>& id)
{
    assign(this, m_editingId, id, &PanelState::editingIdChanged);
}

void PanelState::goForward(const PanelPage& page)
{
    setForward(true);
    setPage(page);
}

void PanelState::goBackToList()
{
    setForward(false);
    setPage(PanelPage::list());
}

void PanelState::startAdd(const QList<AppKind>& installedApps)
{
    setNewName(QString());
    // The app chosen last is kept while it is installed. Otherwise the first installed one in
    // allAppKinds() order is taken, and with an empty list the choice stays as it was.
    if (!installedApps.isEmpty() && !installedApps.contains(m_newApp)) {
        for (AppKind kind : allAppKinds()) {
            if (installedApps.contains(kind)) {
                setNewApp(kind);
                break;
            }
        }
    }
    goForward(PanelPage::add());
}

void PanelState::beginAdd(const QString& text)
{
    setNewName(text);
    goForward(PanelPage::add());
}

std::optional<Profile> PanelState::confirmAdd(ProfileStore& store)
{
    // QString::trimmed takes spaces, tabs and line breaks alike.
    const QString name = m_newName.trimmed();
    if (name.isEmpty())
        return std::nullopt;
    const Profile added = store.add(name, m_newApp);
    // Only the name is cleared; m_newApp stays, so the next form starts from the same app.
    setNewName(QString());
    goForward(PanelPage::signIn(added));
    return added;
}

void PanelState::cancelAdd()
{
    setNewName(QString());
    goBackToList();
}

void PanelState::openSettings()
{
    goForward(PanelPage::settings());
}

void PanelState::back()
{
    goBackToList();
}

void PanelState::startSignIn(const Profile& profile, const QList<Profile>& othersToQuit)
{
    goBackToList();
    if (othersToQuit.isEmpty())
        return;
    // Set before the reopen list, so a slot on reopenAfterSignInChanged can already read which
    // account is signing in.
    setSigningIn(profile);
    setReopenAfterSignIn(othersToQuit);
}

QList<Profile> PanelState::takeReopen()
{
    // Copied first because the next line empties the field; a second call returns an empty list.
    const QList<Profile> accounts = m_reopenAfterSignIn;
    setReopenAfterSignIn({});
    setSigningIn(std::nullopt);
    return accounts;
}

void PanelState::dismissReopen()
{
    setReopenAfterSignIn({});
    setSigningIn(std::nullopt);
}

void PanelState::startRename(const QUuid& id)
{
    setEditingId(id);
}

void PanelState::commitRename(ProfileStore& store, const QString& name)
{
    if (m_editingId)
        store.rename(*m_editingId, name);
    // Cleared only after the store call, which reads the id from this field.
    setEditingId(std::nullopt);
}

void PanelState::cancelRename()
{
    setEditingId(std::nullopt);
}

bool PanelState::escape()
{
    // The rename is checked before the page: during a rename on the list page, the first Escape
    // ends the rename and the second returns false.
    if (m_editingId) {
        setEditingId(std::nullopt);
        return true;
    }
    if (m_page.kind != PanelPage::Kind::list) {
        goBackToList();
        return true;
    }
    return false;
}

void PanelState::panelHidden()
{
    setEditingId(std::nullopt);
    // The name is not trimmed here, so a form holding only spaces counts as started and stays
    // open, as does the sign-in page.
    const bool emptyAdd = m_page.kind == PanelPage::Kind::add && m_newName.isEmpty();
    if (m_page.kind == PanelPage::Kind::settings || emptyAdd)
        goBackToList();
}

void PanelState::showRequest(const QString& page)
{
    // These show the switcher, hide the panel or write diagnostics: the panel's page stays.
    static const QStringList elsewhere{QStringLiteral("switcher"), QStringLiteral("hide"),
                                       QStringLiteral("dump"), QStringLiteral("updateprobe")};
    if (elsewhere.contains(page))
        return;
    // The match is exact, so "Add" leads to the list. Unlike startAdd, this branch keeps the name
    // and app already in the form.
    if (page == QLatin1String("add"))
        goForward(PanelPage::add());
    else if (page == QLatin1String("settings"))
        goForward(PanelPage::settings());
    else
        goBackToList();
}

} // namespace tovali
