/*
 * Carries two JSON files and three preferences over from the older version in two passes that do
 * not depend on each other. The file pass is gated by the absence of this version's profile file,
 * the preference pass by a flag stored in the defaults. Failures in the file pass are logged and
 * do not hold back the preferences.
 */
#include "core/Migration.h"

#include "core/DirFiles.h"
#include "core/IniDefaults.h"
#include "core/Paths.h"
#include "core/SessionSync.h"
#include "core/StoreFiles.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"

#include <QFileInfo>

namespace tovali {

void migrateFromOlderVersions(Defaults& appDefaults)
{
    if (Paths::configHome().isEmpty())
        return;

    // Files: only before this version has a profile file of its own.
    const QString older = Paths::olderStoreDir();
    // Tested once, ahead of the loop, so what the first round writes cannot keep the second file
    // from being copied.
    if (!QFileInfo::exists(Paths::storeFile()) && QFileInfo(older).isDir()) {
        if (const Failure failed = DirFiles::createFolders(Paths::storeDir()))
            SystemLog::write(QStringLiteral("could not carry over the older version's files: ") +
                             *failed);
        for (const QString& name :
             {QStringLiteral("profiles.json"), QStringLiteral("session-sync.json")}) {
            const QString from = older + u'/' + name;
            const QString to = Paths::storeDir() + u'/' + name;
            if (QFileInfo::exists(to))
                continue;
            // Both files are read under the same size limit. Only a refusal is logged; any other
            // status that is not ok skips the file silently.
            const RegularFile::Read read = RegularFile::read(from, SessionSync::kStateFileLimit);
            if (read.status == RegularFile::Read::Status::refused)
                SystemLog::write(QStringLiteral("not carried over from the older version: %1: %2")
                                     .arg(SystemLog::value(from), read.error));
            else if (read.ok()) {
                if (const Failure failed = StoreFiles::writeAtomically(to, read.bytes))
                    SystemLog::write(QStringLiteral("not carried over from the older version: ") +
                                     *failed);
            }
        }
    }

    // Preferences: copied once, never over a value the user already has.
    if (appDefaults.object(QStringLiteral("migratedFromKelvane")).toBool())
        return;
    const auto suite = IniDefaults::openExisting(Paths::olderSuiteFile());
    if (!suite)
        return; // tried again at the next start
    for (const QString& key : {QStringLiteral("shareSessions"), QStringLiteral("showNameInMenuBar"),
                               QStringLiteral("forceClassicTheme")}) {
        // Presence decides, not the value: a stored false counts as the user's choice and stays.
        if (!appDefaults.contains(key) && suite->contains(key))
            appDefaults.set(key, suite->object(key));
    }
    // Set last, so a run that ends early is repeated. Repeating does no harm, as keys copied
    // before are then present and skipped.
    appDefaults.set(QStringLiteral("migratedFromKelvane"), true);
}

} // namespace tovali
