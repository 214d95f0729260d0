/*
 * Turns the panel's actions into calls on the models and fixes the order between them, typically
 * panel state first, then hiding the panel, then opening or quitting windows. It also holds the
 * small view state the pages share and signals its changes. Failures of the login item and the
 * desktop shortcut end up in the windows' last error. syncNow, hidePanel and ask are called
 * without a check, so each must hold a callable; an empty std::function would throw.
 */
#include "core/PanelController.h"

#include "core/AccountWindows.h"
#include "core/PanelState.h"
#include "core/ProfileStore.h"
#include "platform/DesktopShortcut.h"
#include "platform/FileManager.h"
#include "platform/LoginItem.h"

#include <QCoreApplication>
#include <QTimer>

namespace tovali {

PanelController::PanelController(const Models& models, QObject* parent)
    : QObject(parent), m_models(models)
{
    quitApp = [] { QCoreApplication::exit(0); };
    // Read straight into the mirror without a signal, as nothing can be connected during
    // construction.
    m_openAtLogin = loginEnabled();
}

bool PanelController::loginEnabled() const
{
    return m_models.loginItem && m_models.loginItem->isEnabled();
}

void PanelController::setDesktopShortcut(DesktopShortcut* shortcut)
{
    m_desktopShortcut = shortcut;
    emit desktopShortcutChanged();
}

void PanelController::setHovered(const std::optional<QUuid>& id)
{
    if (id == m_hovered)
        return;
    // The signal carries the old id because m_hovered already holds the new one when receivers
    // run, and the row that lost the pointer could not be found otherwise.
    const auto previous = m_hovered;
    m_hovered = id;
    emit hoveredChanged(previous);
}

void PanelController::setEditName(const QString& text)
{
    if (text == m_editName)
        return;
    m_editName = text;
    emit editNameChanged();
}

void PanelController::syncFromList()
{
    // A counter and not a flag, so a second request is a change too. It is signalled before
    // syncNow runs.
    ++m_syncSpin;
    emit syncSpinChanged();
    syncNow();
}

// The mirror moves first and the login item second. If switching on fails, the mirror goes false,
// true, false with two signals, and the error is set in between. Without a login item loginEnabled
// is false, so switching off returns early and switching on ends in the error.
void PanelController::setOpenAtLogin(bool on)
{
    if (on != m_openAtLogin) {
        m_openAtLogin = on;
        emit openAtLoginChanged();
    }
    if (on == loginEnabled())
        return;
    const std::optional<QString> error =
        m_models.loginItem ? m_models.loginItem->setEnabled(on)
                           : std::optional<QString>(QStringLiteral("this desktop offers no way"));
    if (!error)
        return;
    m_models.windows.setLastError(QStringLiteral("Couldn't change the login setting: ") + *error);
    // Asks the item again instead of negating the request, so the mirror shows what is registered
    // after the failure.
    const bool now = loginEnabled();
    if (now != m_openAtLogin) {
        m_openAtLogin = now;
        emit openAtLoginChanged();
    }
}

void PanelController::setFocusField(const std::optional<Field>& field)
{
    // Published also when unchanged: a second focusSoon must still pull the keyboard back.
    m_focus = field;
    emit focusFieldChanged();
}

void PanelController::focusSoon(Field field)
{
    // With this as context, the timer's call is dropped if the controller is destroyed first. A
    // delay of 0 still waits for the event loop, so the caller finishes before focus moves.
    QTimer::singleShot(m_focusDelayMs, this, [this, field] { setFocusField(field); });
}

void PanelController::appear()
{
    m_models.windows.refresh();
    // Mirrors the login item as it is: nothing to change, so nothing is written.
    setOpenAtLogin(loginEnabled());
    if (m_models.ui.page().kind == PanelPage::Kind::add)
        focusSoon(Field::newName);
}

void PanelController::goForward(const PanelPage& page)
{
    m_models.ui.goForward(page);
}

void PanelController::goBackToList()
{
    m_models.ui.goBackToList();
}

void PanelController::openAccount(const Profile& profile)
{
    m_models.windows.open(profile);
    if (!m_models.windows.lastError())
        hidePanel();
}

void PanelController::quit(const Profile& profile)
{
    m_models.windows.quit(profile);
}

// Two lists are at work: closing goes to the panel state, where reopenAfterSignIn picks it up
// later, while quitAll gets just the account signing in as the one to open once the app's windows
// have quit.
void PanelController::startSignIn(const Profile& profile, const QList<Profile>& closing)
{
    m_models.ui.startSignIn(profile, closing);
    hidePanel();
    if (closing.isEmpty())
        m_models.windows.open(profile);
    else
        m_models.windows.quitAll(profile.app, {profile}, [this] { syncNow(); });
}

void PanelController::startAdd()
{
    m_models.ui.startAdd(installedApps());
}

void PanelController::add()
{
    m_models.ui.confirmAdd(m_models.store);
}

void PanelController::reopenAfterSignIn()
{
    const QList<Profile> accounts = m_models.ui.takeReopen();
    hidePanel();
    m_models.windows.openAll(accounts);
}

void PanelController::restartAll(AppKind kind)
{
    const QString app = displayName(kind);
    Alert alert;
    alert.title = QStringLiteral("Restart every ") + app + QStringLiteral(" window?");
    alert.message = QStringLiteral("Use this after a ") + app +
                    QStringLiteral(" update so every account runs the new version. Windows that "
                                   "are open now reopen on their own. A reply that is still being "
                                   "written will stop.");
    // Answers go by place: first is Restart All, second Quit All, third Cancel. Reordering the
    // buttons means changing the escape place and the tests on the answer too.
    alert.buttons = {QStringLiteral("Restart All"), QStringLiteral("Quit All"),
                     QStringLiteral("Cancel")};
    // Escape answers Cancel, never the quitting button.
    alert.escape = 2;
    // Taken before the alert shows: what runs now is what comes back.
    const QList<Profile> open = running(kind);
    const AlertAnswer answer = ask(alert);
    // An alert closed without an answer gives none and is treated like Cancel.
    if (answer != AlertAnswer::first && answer != AlertAnswer::second)
        return;
    hidePanel();
    // The second argument is what opens again afterwards, so an empty list means quit only.
    m_models.windows.quitAll(kind, answer == AlertAnswer::first ? open : QList<Profile>{},
                             [this] { syncNow(); });
}

bool PanelController::confirm(const QString& title, const QString& message,
                              const QString& confirmTitle) const
{
    // Place 1 is Cancel. Every answer but the first counts as no, including the none that the
    // default ask returns.
    return ask(Alert{title, message, {confirmTitle, QStringLiteral("Cancel")}, 1}) ==
           AlertAnswer::first;
}

bool PanelController::setUpDesktopShortcut()
{
    // The missing shortcut is tested first, so no question appears when there is nothing to set
    // up.
    if (!m_desktopShortcut ||
        !confirm(QStringLiteral("Add Ctrl+Alt+Space to GNOME's keyboard shortcuts?"),
                 QStringLiteral("It runs \u201Ctovali --show switcher\u201D."),
                 QStringLiteral("Add Shortcut")))
        return false;
    // Shown in the panel's one error line, as a failed change of the login item is.
    if (const auto error = m_desktopShortcut->setUp())
        m_models.windows.setLastError(QStringLiteral("Couldn't add the shortcut: ") + *error);
    // True means the user agreed, even when setUp failed; the failure is told only by the last
    // error.
    return true;
}

void PanelController::startRename(const Profile& profile)
{
    // The edit name is filled before the rename starts, so the field opens with the current name,
    // and a commit without typing stores that same name.
    setEditName(profile.name);
    m_models.ui.startRename(profile.id);
    focusSoon(Field::rename);
}

void PanelController::commitRename()
{
    m_models.ui.commitRename(m_models.store, m_editName);
}

void PanelController::cancelRename()
{
    m_models.ui.cancelRename();
}

bool PanelController::canMove(const Profile& profile, int step) const
{
    return m_models.store.canMove(profile, step);
}

void PanelController::move(const Profile& profile, int step)
{
    m_models.store.move(profile.id, step);
}

void PanelController::remove(const Profile& profile)
{
    m_models.store.remove(profile.id);
}

void PanelController::showFolder(const Profile& profile)
{
    if (m_models.files)
        m_models.files->showFolder(profile.dataFolder());
}

QList<AppKind> PanelController::installedApps() const
{
    return installedApps(m_models.apps);
}

// Static, so the list can be had from a locator alone, without a controller.
QList<AppKind> PanelController::installedApps(const AppLocator& apps)
{
    QList<AppKind> out;
    for (AppKind kind : allAppKinds()) {
        if (isInstalled(apps, kind))
            out.append(kind);
    }
    return out;
}

QList<Profile> PanelController::running(AppKind kind, const std::optional<QUuid>& except) const
{
    QList<Profile> out;
    for (const Profile& p : m_models.store.ordered()) {
        // With no id given, except is empty and differs from every id, so no account is left out.
        // otherOpenWindows passes the profile's own id to drop just that one.
        if (p.id != except && p.app == kind && m_models.windows.isRunning(p))
            out.append(p);
    }
    return out;
}

QList<Profile> PanelController::otherOpenWindows(const Profile& profile) const
{
    return running(profile.app, profile.id);
}

} // namespace tovali
