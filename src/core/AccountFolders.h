#pragma once

#include "core/Profile.h"

#include <QList>
#include <QString>

#include <functional>

// How account data folders are named, and how the ones an earlier use left behind are found.
namespace tovali::AccountFolders {

// The name's words joined by "-", keeping letters, marks, digits, "-" and "_"; "Account" when
// nothing is left.
QString slug(const QString& name);

// The first name for an account of that name that is neither reserved by the app nor taken:
// "<App>-<slug>", then "-2", "-3"….
QString freeName(const QString& name, AppKind app,
                 const std::function<bool(const QString&)>& isTaken);

// Accounts for the account folders in the config folder that hold a "Local State" (a used data
// folder), in code-point order of their composed names; the apps' own folders are skipped.
QList<Profile> discover(const QString& configHome);

} // namespace tovali::AccountFolders
