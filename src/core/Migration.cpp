#include "core/Migration.h"

#include "core/IniDefaults.h"
#include "core/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tovali {

void migrateFromOlderVersions(Defaults& appDefaults)
{
    if (Paths::configHome().isEmpty())
        return;

    // Files: only before this version has a profile file of its own.
    const QString older = Paths::olderStoreDir();
    if (!QFileInfo::exists(Paths::storeFile()) && QFileInfo(older).isDir()) {
        QDir().mkpath(Paths::storeDir());
        for (const QString& name :
             {QStringLiteral("profiles.json"), QStringLiteral("session-sync.json")}) {
            const QString from = older + u'/' + name;
            const QString to = Paths::storeDir() + u'/' + name;
            if (QFileInfo::exists(from) && !QFileInfo::exists(to))
                QFile::copy(from, to);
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
        if (!appDefaults.contains(key) && suite->contains(key))
            appDefaults.set(key, suite->object(key));
    }
    appDefaults.set(QStringLiteral("migratedFromKelvane"), true);
}

} // namespace tovali
