#include "panel/RowMenu.h"

#include "core/PanelState.h"
#include "core/ProfileStore.h"
#include "launcher/Launcher.h"
#include "panel/PanelView.h"
#include "platform/FileManager.h"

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

Item separator()
{
    return Item{QString(), true, {}};
}

} // namespace

QList<Item> items(PanelView& view, const Profile& profile, bool running)
{
    const PanelView::Inputs& in = view.inputs();
    const QString app = displayName(profile.app);
    QList<Item> out;
    out.append({running ? QStringLiteral("Show Window") : QStringLiteral("Open"), true,
                [&view, profile] { view.openAccount(profile); }});
    if (running) {
        out.append({QStringLiteral("Quit This ") + app + QStringLiteral(" Window"), true,
                    [launcher = in.launcher, profile] { launcher->quit(profile); }});
    }
    if (profile.folderName) {
        out.append(
            {QStringLiteral("Sign In with Other ") + app + QStringLiteral(" Windows Closed\u2026"),
             true, [&view, profile] { signInAlone(view, profile); }});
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
    out.append({QStringLiteral("Rename"), true, [&view, ui = in.ui, profile] {
                    view.setEditName(profile.name);
                    ui->startRename(profile.id);
                    view.focusSoon(Field::rename);
                }});
    out.append({QStringLiteral("Show Folder in File Manager"), true, [files = in.files, profile] {
                    if (files)
                        files->showFolder(profile.dataFolder());
                }});
    if (in.store->canMove(profile, -1)) {
        out.append({QStringLiteral("Move Up"), true,
                    [store = in.store, id = profile.id] { store->move(id, -1); }});
    }
    if (in.store->canMove(profile, 1)) {
        out.append({QStringLiteral("Move Down"), true,
                    [store = in.store, id = profile.id] { store->move(id, 1); }});
    }
    out.append(separator());
    if (profile.folderName) {
        out.append({QStringLiteral("Remove from List\u2026"), true,
                    [&view, profile, running] { remove(view, profile, running); }});
    } else {
        out.append({QStringLiteral("Can't Remove: ") + app + QStringLiteral("'s Usual Folder"),
                    false,
                    {}});
    }
    return out;
}

void fill(QMenu& menu, PanelView& view, const Profile& profile, bool running)
{
    menu.clear();
    for (const Item& item : items(view, profile, running)) {
        if (item.title.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(item.title);
        action->setEnabled(item.enabled);
        if (item.run)
            QObject::connect(action, &QAction::triggered, &view, item.run);
    }
}

QString removalTitle(const Profile& profile)
{
    return QStringLiteral("Remove ") + quoted(profile.name) + QStringLiteral(" from the list?");
}

QString removalMessage(const Profile& profile, bool running)
{
    QString message = QStringLiteral(
        "Nothing is deleted. Its sign-in, chats and coding sessions stay on this computer.");
    if (profile.app == AppKind::chatgpt) {
        message += QStringLiteral(" Its Codex sign-in in ") + PanelView::codexPlace(profile) +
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

void remove(PanelView& view, const Profile& profile, bool running)
{
    if (!view.confirm(removalTitle(profile), removalMessage(profile, running),
                      QStringLiteral("Remove from List")))
        return;
    view.inputs().store->remove(profile.id);
}

void signInAlone(PanelView& view, const Profile& profile)
{
    const QList<Profile> others = view.otherOpenWindows(profile);
    if (others.isEmpty()) {
        view.startSignIn(profile, others);
        return;
    }
    const QString title =
        QStringLiteral("Sign in to ") + quoted(profile.name) + QStringLiteral(" on its own?");
    const QString message =
        PanelView::names(others) +
        QStringLiteral(" close for a moment, so the sign-in can only land in ") +
        quoted(profile.name) +
        QStringLiteral(". When you're signed in, click Tovali in the system tray to reopen them. "
                       "A reply that is still being written will stop.");
    if (view.confirm(title, message, QStringLiteral("Close Others and Sign In")))
        view.startSignIn(profile, others);
}

} // namespace RowMenu

} // namespace tovali
