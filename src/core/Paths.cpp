/*
 * Finds the home and config folders from the environment, with the user database as fallback for
 * home, and builds the store's paths below the config folder. Both folders are computed on first
 * use and then cached, so later changes to the environment go unnoticed until resetForTesting().
 * When no config folder is found, the paths built on it are empty too, instead of starting at the
 * root.
 */
#include "core/Paths.h"

#include "platform/SystemLog.h"

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace tovali::Paths {

namespace {

// Absent means not computed yet; an empty string means the search found nothing, and that result
// is kept as well.
std::optional<QString> g_home;
std::optional<QString> g_configHome;

QString passwordHome(const QByteArray& user)
{
    // The entry lies in storage that the next lookup may overwrite, so its folder is copied into a
    // QString at once.
    const passwd* pw = user.isEmpty() ? getpwuid(getuid()) : getpwnam(user.constData());
    return pw && pw->pw_dir ? QString::fromLocal8Bit(pw->pw_dir) : QString();
}

QString computeHome()
{
    const QString env = qEnvironmentVariable("HOME");
    // An unset, empty or relative HOME fails this test and leads to the user database.
    if (QDir::isAbsolutePath(env))
        return QDir::cleanPath(env);
    const QString fromDb = passwordHome({});
    if (!fromDb.isEmpty()) {
        SystemLog::write(QStringLiteral("HOME is not set; using %1 from the user database")
                             .arg(SystemLog::value(fromDb)));
        return QDir::cleanPath(fromDb);
    }
    SystemLog::write(QStringLiteral("cannot tell the home folder: HOME is not set and "
                                    "the user database has no entry"));
    return {};
}

QString computeConfigHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(xdg))
        return normalize(xdg);
    if (!xdg.isEmpty())
        SystemLog::write(QStringLiteral("ignoring XDG_CONFIG_HOME=%1: it is not an absolute path")
                             .arg(SystemLog::value(xdg)));
    const QString h = home();
    // Without the check for an empty home, the result would be "/.config" at the root.
    return h.isEmpty() ? QString() : normalize(h + QStringLiteral("/.config"));
}

QString inConfigHome(const QString& rest)
{
    const QString base = configHome();
    return base.isEmpty() ? QString() : base + u'/' + rest;
}

} // namespace

QString home()
{
    if (!g_home)
        g_home = computeHome();
    return *g_home;
}

QString configHome()
{
    if (!g_configHome)
        g_configHome = computeConfigHome();
    return *g_configHome;
}

QString storeDir()
{
    return inConfigHome(QStringLiteral("Tovali"));
}
QString storeFile()
{
    return inConfigHome(QStringLiteral("Tovali/profiles.json"));
}
QString syncStateFile()
{
    return inConfigHome(QStringLiteral("Tovali/session-sync.json"));
}
QString defaultsFile()
{
    return inConfigHome(QStringLiteral("Tovali/defaults.conf"));
}
QString legacyStoreFile()
{
    return inConfigHome(QStringLiteral("Ostrel/profiles.json"));
}
QString olderStoreDir()
{
    return inConfigHome(QStringLiteral("Kelvane"));
}
QString olderSuiteFile()
{
    return inConfigHome(QStringLiteral("local.kelvane.app.conf"));
}

QString normalize(const QString& path)
{
    QString p = path;
    if (p.startsWith(u'~')) {
        const qsizetype slash = p.indexOf(u'/');
        // For "~guest/x" slash is 6, so five characters, "guest", are taken; for "~guest" slash is
        // -1 and mid takes the rest. "~/x" gives an empty name, meaning the current user.
        const QString user = p.mid(1, slash < 0 ? -1 : slash - 1);
        const QString userHome = user.isEmpty() ? home() : passwordHome(user.toLocal8Bit());
        // An unknown user leaves the tilde as it is, like the shell does.
        if (!userHome.isEmpty() || user.isEmpty())
            p = userHome + (slash < 0 ? QString() : p.mid(slash));
    }
    // A tilde left in place for an unknown user counts as relative: it becomes a folder name below
    // the current directory.
    if (!p.startsWith(u'/'))
        p = QDir::currentPath() + u'/' + p;
    // cleanPath resolves "." and ".." lexically and folds repeated slashes; ".." at the root
    // stays at the root.
    p = QDir::cleanPath(p);
    // Each pass cuts one "/..": "/../../a" becomes "/../a", then "/a".
    while (p.startsWith(QLatin1String("/../")))
        p.remove(0, 3);
    if (p == QLatin1String("/.."))
        p = QStringLiteral("/");
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

void resetForTesting()
{
    // Both go together, because the config folder may have been derived from the home folder.
    g_home.reset();
    g_configHome.reset();
}

} // namespace tovali::Paths
