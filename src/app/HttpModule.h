#pragma once

#include "updates/HttpClient.h"

#include <QStringList>

namespace tovali {

// The updater's HTTP client from the module installed with the program (in the library folder
// beside the program's, or in a build folder next to the program itself), loaded on first use
// and kept for the rest of the run. Null, with the reason, when it cannot be loaded.
std::unique_ptr<HttpClient> loadHttpModule(QString* whyNot);
// The same from the first of the folders that holds the module.
std::unique_ptr<HttpClient> loadHttpModuleFrom(const QStringList& folders, QString* whyNot);

} // namespace tovali
