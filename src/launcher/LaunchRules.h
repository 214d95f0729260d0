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

// A process title rewritten into one space-joined word (as Chromium does) split into its words
// again; absent when the arguments are no such word. The word is split only when it starts with
// one of the programs (the one the process runs, the app's), by path or by file name.
std::optional<QStringList> splitTitle(const QStringList& arguments, const QStringList& programs);

// The instance key of a running process of the app: its data-folder argument (also inside a
// rewritten title that starts with its own program or appProgram), else the data folder whose
// process singleton it holds, else the app's own default folder. In a rewritten title a folder
// with spaces cannot be told from the words after it, so there the singleton's folder comes first.
QString processKey(const RunningProcess& process, AppKind kind, const QString& appProgram);

// How to start an account's instance.
struct LaunchRequest {
    StartRequest start;          // the entry's command, plus the one "--user-data-dir=" argument
    QStringList foldersToCreate; // the data folder, then the Codex home when there is one
};
LaunchRequest launchRequest(const Profile& profile, const AppEntry& app);

// The program an app's command runs and the words the command has of its own after it (field
// codes are already gone). A leading `env`, with its options and NAME=value words, is looked
// through to the program it runs; `env -S` (a split string) is not, and stays the program.
struct AppCommand {
    QString program; // absolute; empty when the program cannot be found
    QStringList ownWords;
};
AppCommand appCommand(const AppEntry& app);

// Whether a folder holds commands for everyone (a folder on PATH, /usr/bin, /bin …), so a
// program there is never one app's own.
bool isSharedCommandFolder(const QString& folder);

// What the process table needs to recognise the app's instances: its identity, its program with
// the words of its own, which rules may recognise it (a shared runtime named without words of
// its own only by what Tovali started and by locks; a Flatpak install only by what Tovali
// started), and the data folders that may hold a SingletonLock (the app's own and every account
// folder of its naming scheme in the config folder).
AppSpec appSpec(AppKind kind, const AppLocator& apps);
AppSpec appSpec(AppKind kind, const std::optional<AppEntry>& entry);

} // namespace tovali::LaunchRules
