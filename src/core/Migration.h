#pragma once

namespace tovali {

class Defaults;

// Takes over the files and preferences of the older version, once: its store folder's files
// before this version has a profile file of its own, and its preferences into the application's
// defaults, never over a value the user already has. Never fails loudly: whatever cannot be
// carried over is left where it is.
void migrateFromOlderVersions(Defaults& appDefaults);

} // namespace tovali
