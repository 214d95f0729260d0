#pragma once

#include <QString>

namespace tovali {

class Updates;

// Serves the "updateprobe" request: writes "checking…" to the file, has the probe's outcome
// line replace it when it arrives, and starts the probe. Each write replaces the file whole.
void probeUpdatesInto(Updates& updates, const QString& file);

} // namespace tovali
