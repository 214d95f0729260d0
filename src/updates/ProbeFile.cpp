#include "updates/ProbeFile.h"

#include "core/StoreFiles.h"
#include "updates/Updates.h"
#include "updates/UpdatesLog.h"

namespace tovali {

namespace {

// Through the store's own writer, which never writes where a link points that leads nowhere: any
// program on the bus can ask for a probe.
void writeLine(const QString& file, const QString& line)
{
    if (const auto error = StoreFiles::writeAtomically(file, (line + u'\n').toUtf8()))
        qCWarning(lcUpdates) << "cannot write the probe's line:" << *error;
}

} // namespace

void probeUpdatesInto(Updates& updates, const QString& file)
{
    writeLine(file, QStringLiteral("checking…"));
    updates.probeResult = [file](const QString& line) { writeLine(file, line); };
    updates.probe();
}

} // namespace tovali
