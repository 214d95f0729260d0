/*
 * Decides what an account's row menu offers and carries out the two choices that need a question
 * first. items describes the entries as plain data with a callback each, and fill turns them into
 * menu actions. Most callbacks go straight to the controller; removal and signing in alone pass
 * through remove and signInAlone, which act only after a confirmation, or at once when no other
 * window would have to close.
 */
#include "panel/RowMenu.h"

#include "core/PanelController.h"
#include "panel/PanelText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

namespace tovali {

namespace RowMenu {

namespace {

QString quoted(const QString& name)
{
    return QStringLiteral("\u201C") + name + QStringLiteral("\u201D");
}

// An empty title is what marks a separator: fill tests for it, so a real entry must have a title.
Item separator()
{
    return Item{QString(), true, {}};
}

} // namespace

// The callbacks hold their own copy of the profile because they run after this call has returned,
// but only a reference to the controller, which must outlive them. With no folderName, not
// running, not ChatGPT and no move possible, the list is Open, separator, Rename, Show Folder in
// File Manager, separator and the disabled Can't Remove.
QList<Item> items(PanelController& panel, const Profile& profile, bool running)
{
    const QString app = displayName(profile.app);
    QList<Item> out;
    out.append({running ? QStringLiteral("Show Window") : QStringLiteral("Open"), true,
                [&panel, profile] { panel.openAccount(profile); }});
    if (running) {
        out.append({QStringLiteral("Quit This ") + app + QStringLiteral(" Window"), true,
                    [&panel, profile] { panel.quit(profile); }});
    }
    // Only accounts with a folderName get this entry and the removal below; the others live in the
    // app's usual folder.
    if (profile.folderName) {
        out.append(
            {QStringLiteral("Sign In with Other ") + app + QStringLiteral(" Windows Closed\u2026"),
             true, [&panel, profile] { signInAlone(panel, profile); }});
    }
    if (profile.app == AppKind::chatgpt) {
        out.append({QStringLiteral("Copy Codex Terminal Command"), true, [profile] {
                        // Replaces the clipboard's content; Qt keeps serving the selection for as
                        // long as the program runs.
                        QGuiApplication::clipboard()->setText(profile.codexCommand(),
                                                              QClipboard::Clipboard);
                    }});
    }
    out.append(separator());
    out.append({QStringLiteral("Rename"), true, [&panel, profile] { panel.startRename(profile); }});
    out.append({QStringLiteral("Show Folder in File Manager"), true,
                [&panel, profile] { panel.showFolder(profile); }});
    // A move the controller refuses is left out, not greyed. The offset -1 is one place up and 1
    // one place down.
    if (panel.canMove(profile, -1)) {
        out.append(
            {QStringLiteral("Move Up"), true, [&panel, profile] { panel.move(profile, -1); }});
    }
    if (panel.canMove(profile, 1)) {
        out.append(
            {QStringLiteral("Move Down"), true, [&panel, profile] { panel.move(profile, 1); }});
    }
    out.append(separator());
    if (profile.folderName) {
        // running is captured as it was when the menu was built, and decides whether the question
        // mentions an open window.
        out.append({QStringLiteral("Remove from List\u2026"), true,
                    [&panel, profile, running] { remove(panel, profile, running); }});
    } else {
        // Shown disabled and without a callback, so the menu explains why removal is not on offer.
        out.append({QStringLiteral("Can't Remove: ") + app + QStringLiteral("'s Usual Folder"),
                    false,
                    {}});
    }
    return out;
}

void fill(QMenu& menu, PanelController& panel, const Profile& profile, bool running)
{
    // Emptying the menu first lets the same menu be filled again with the account's current state
    // without doubling its entries.
    menu.clear();
    for (const Item& item : items(panel, profile, running)) {
        if (item.title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.title);
        action->setEnabled(item.enabled);
        // The controller is the connection's context, so the callback is disconnected if the
        // controller is destroyed before the menu.
        if (item.run)
            QObject::connect(action, &QAction::triggered, &panel, item.run);
    }
}

QString removalTitle(const Profile& profile)
{
    return QStringLiteral("Remove ") + quoted(profile.name) + QStringLiteral(" from the list?");
}

// Adds sentences as they apply: the Codex one for a ChatGPT account, the open-window one while it
// is running. The way to bring the account back always comes last, in a paragraph of its own.
QString removalMessage(const Profile& profile, bool running)
{
    QString message = QStringLiteral(
        "Nothing is deleted. Its sign-in, chats and coding sessions stay on this computer.");
    if (profile.app == AppKind::chatgpt) {
        message += QStringLiteral(" Its Codex sign-in in ") + PanelText::codexPlace(profile) +
                   QStringLiteral(" stays too.");
    }
    if (running) {
        message += QStringLiteral(" Its ") + displayName(profile.app) +
                   QStringLiteral(" window stays open until you quit it.");
    }
    message += QStringLiteral("\n\nTo bring it back, add an account named ") +
               quoted(profile.name) + QStringLiteral(" again. It reopens already signed in.");
    return message;
}

void remove(PanelController& panel, const Profile& profile, bool running)
{
    // A declined question leaves everything as it was. Once confirmed, only the controller's
    // remove is called; nothing here quits a running window, which is what the message tells the
    // user.
    if (!panel.confirm(removalTitle(profile), removalMessage(profile, running),
                       QStringLiteral("Remove from List")))
        return;
    panel.remove(profile);
}

void signInAlone(PanelController& panel, const Profile& profile)
{
    // The list is read once, so the windows named in the question are the same ones handed to
    // startSignIn.
    const QList<Profile> others = panel.otherOpenWindows(profile);
    // With no other window open there is nothing to warn about, so the sign-in starts without a
    // question and gets the empty list.
    if (others.isEmpty()) {
        panel.startSignIn(profile, others);
        return;
    }
    const QString title =
        QStringLiteral("Sign in to ") + quoted(profile.name) + QStringLiteral(" on its own?");
    const QString message =
        PanelText::names(others) +
        QStringLiteral(" close for a moment, so the sign-in can only land in ") +
        quoted(profile.name) +
        QStringLiteral(". When you're signed in, click Tovali in the system tray to reopen them. "
                       "A reply that is still being written will stop.");
    if (panel.confirm(title, message, QStringLiteral("Close Others and Sign In")))
        panel.startSignIn(profile, others);
}

} // namespace RowMenu

} // namespace tovali
