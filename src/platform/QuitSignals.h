#pragma once

class QCoreApplication;

namespace tovali {

// Ends the application's event loop cleanly (exit status 0) when the process receives SIGTERM or
// SIGINT, instead of dying mid-write.
void quitOnTerminationSignals(QCoreApplication* app);

} // namespace tovali
