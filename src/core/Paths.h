#pragma once

#include <QString>

namespace tovali::Paths {

// The user's home folder: $HOME, else the password database's entry. Empty when neither knows.
QString home();
// The config folder that plays Application Support: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config. Every account data folder and the store folder live in it. Empty only
// when no home folder can be found, which start-up treats as fatal.
QString appSupport();
// <appSupport>/Tovali: the profile file, the sync state and the user defaults.
QString storeDir();
QString storeFile();       // <storeDir>/profiles.json
QString syncStateFile();   // <storeDir>/session-sync.json
QString defaultsFile();    // <storeDir>/defaults.conf
QString legacyStoreFile(); // <appSupport>/Ostrel/profiles.json, only ever read
QString olderStoreDir();   // <appSupport>/Kelvane
QString olderSuiteFile();  // <appSupport>/local.kelvane.app.conf

// The one form in which folder paths are compared: tilde expanded, made absolute, "." and ".."
// resolved, repeated and trailing slashes removed (a lone "/" stays).
QString normalize(const QString& path);

// Takes over the files and preferences of the older version, once. Never fails loudly: whatever
// cannot be carried over is left where it is.
void migrateFromOlderVersions();

// The locations are computed once per run; tests that change the environment start over here.
void resetForTesting();

} // namespace tovali::Paths
