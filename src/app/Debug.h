#pragma once

#include "core/AppKind.h"

#include <QString>

namespace tovali {
struct Services;
}

// The diagnostics behind the command line's options.
namespace tovali::Debug {

// Prints every account with its folder and process, then the instances no account owns.
void printStatus(Services& services);
// Runs the session-sharing rules against a throw-away fixture; true when every check passed.
bool selfTestSync();
// Opens and quits a test account of the installed app; true when every check passed or the
// app is not installed.
bool selfTestLaunch(Services& services, AppKind kind);
// Renders the panel's pages into the folder.
bool snapshot(const QString& dir);

} // namespace tovali::Debug
