#pragma once

#include "platform/ProcessTable.h"

namespace tovali {

// Starts a program detached, as ProcessTable::start describes: two forks, so the app is nobody's
// child here and outlives Tovali, and a pipe that reports the app's pid or why it did not start.
StartResult startDetached(const StartRequest& request);

} // namespace tovali
