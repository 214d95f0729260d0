#include "updates/ProbeFile.h"

#include "updates/Updates.h"
#include "updates/UpdatesLog.h"

#include <QSaveFile>

namespace tovali {

namespace {

void writeLine(const QString& file, const QString& line)
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write((line + u'\n').toUtf8()) < 0 || !out.commit())
        qCWarning(lcUpdates) << "cannot write" << file << out.errorString();
}

} // namespace

void probeUpdatesInto(Updates& updates, const QString& file)
{
    writeLine(file, QStringLiteral("checking…"));
    updates.probeResult = [file](const QString& line) { writeLine(file, line); };
    updates.probe();
}

} // namespace tovali
