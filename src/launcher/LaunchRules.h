#pragma once

#include "core/Profile.h"
#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The pure rules of launching: how an account becomes a command, and how a running process is
// mapped back to the account it serves.
namespace tovali::LaunchRules {

// The data folder an argument list names: the rest of the first word that begins with
// "--user-data-dir=", or the word after a bare "--user-data-dir"; first match wins.
std::optional<QString> userDataDir(const QStringList& arguments);

// The instance key of a running process of the app: its data-folder argument, else the data
// folder whose SingletonLock names it (Chromium may rewrite its arguments into one word), else
// the app's own default folder.
QString processKey(const RunningProcess& process, AppKind kind);

// How to start an account's instance.
struct LaunchRequest {
    StartRequest start;          // the entry's command, plus the one "--user-data-dir=" argument
    QStringList foldersToCreate; // the data folder, then the Codex home when there is one
};
LaunchRequest launchRequest(const Profile& profile, const AppEntry& app);

// What the process table needs to recognise the app's instances: its identity, its program, and
// the data folders that may hold a SingletonLock (the app's own and every account folder of its
// naming scheme in the config folder).
AppSpec appSpec(AppKind kind, const AppLocator& apps);

} // namespace tovali::LaunchRules
