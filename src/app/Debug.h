#pragma once

#include "core/AppKind.h"

#include <QString>

namespace tovali {
class Defaults;
struct Services;
} // namespace tovali

// The diagnostics behind the command line's options.
namespace tovali::Debug {

// Prints every account with its folder and process, then the instances no account owns.
void printStatus(Services& services);
// Runs the session-sharing rules against a throw-away fixture; true when every check passed.
bool selfTestSync();
// Opens and quits a test account of the installed app; true when every check passed or the
// app is not installed.
bool selfTestLaunch(Services& services, AppKind kind);
// Renders the panel's pages and the switcher, in both looks and both appearances, as PNG files
// into the folder (made when missing), printing each file's path; with the sharing status of
// one pass recorded in "sync-state.json" there. Shows no window, stores nothing of its sample
// accounts, writes into no account's folder, and leaves the look's override absent.
void snapshot(Services& services, Defaults& defaults, const QString& dir);

} // namespace tovali::Debug
