#pragma once

#include "core/Profile.h"

#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace tovali {

class PanelController;

// The actions on one account, offered by its row's ellipsis menu and its context menu alike.
namespace RowMenu {

struct Item {
    QString title; // empty for a separator
    bool enabled = true;
    std::function<void()> run; // absent for a separator or a disabled item
};

// The items for the account, in menu order; running is the flag the row was built with.
QList<Item> items(PanelController& panel, const Profile& profile, bool running);
// Replaces the menu's content with the items.
void fill(QMenu& menu, PanelController& panel, const Profile& profile, bool running);

// The confirmation of a removal.
QString removalTitle(const Profile& profile);
QString removalMessage(const Profile& profile, bool running);
// Asks, then takes the account off the list; no folder is touched and a window stays open.
void remove(PanelController& panel, const Profile& profile, bool running);
// Starts the sign-in with the app's other windows closed, asking first when there are any.
void signInAlone(PanelController& panel, const Profile& profile);

} // namespace RowMenu

} // namespace tovali
