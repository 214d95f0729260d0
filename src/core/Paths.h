#pragma once

#include <QString>

namespace tovali::Paths {

// The user's home folder: $HOME, else the password database's entry. Empty when neither knows.
QString home();
// The config folder that plays Application Support: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config. Every account data folder and the store folder live in it. Empty only
// when no home folder can be found, which start-up treats as fatal.
QString configHome();
// <configHome>/Tovali: the profile file, the sync state and the user defaults.
QString storeDir();
QString storeFile();       // <storeDir>/profiles.json
QString syncStateFile();   // <storeDir>/session-sync.json
QString defaultsFile();    // <storeDir>/defaults.conf
QString legacyStoreFile(); // <configHome>/Ostrel/profiles.json, only ever read
QString olderStoreDir();   // <configHome>/Kelvane
QString olderSuiteFile();  // <configHome>/local.kelvane.app.conf

// The one form in which folder paths are compared: tilde expanded, made absolute, "." and ".."
// resolved, repeated and trailing slashes removed (a lone "/" stays).
QString normalize(const QString& path);

// The locations are computed once per run; tests that change the environment start over here.
void resetForTesting();

} // namespace tovali::Paths
