#include "core/Paths.h"

#include "core/UserDefaults.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace tovali::Paths {

namespace {

std::optional<QString> g_home;
std::optional<QString> g_appSupport;

QString passwordHome(const QByteArray& user)
{
    const passwd* pw = user.isEmpty() ? getpwuid(getuid()) : getpwnam(user.constData());
    return pw && pw->pw_dir ? QString::fromLocal8Bit(pw->pw_dir) : QString();
}

QString computeHome()
{
    const QString env = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(env))
        return QDir::cleanPath(env);
    const QString fromDb = passwordHome({});
    if (!fromDb.isEmpty()) {
        SystemLog::write(
            QStringLiteral("Tovali: HOME is not set; using %1 from the user database").arg(fromDb));
        return QDir::cleanPath(fromDb);
    }
    SystemLog::write(QStringLiteral("Tovali: cannot tell the home folder: HOME is not set and "
                                    "the user database has no entry"));
    return {};
}

QString computeAppSupport()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(xdg))
        return normalize(xdg);
    if (!xdg.isEmpty())
        SystemLog::write(
            QStringLiteral("Tovali: ignoring XDG_CONFIG_HOME=%1: it is not an absolute path")
                .arg(xdg));
    const QString h = home();
    return h.isEmpty() ? QString() : normalize(h + QStringLiteral("/.config"));
}

QString inAppSupport(const QString& rest)
{
    const QString base = appSupport();
    return base.isEmpty() ? QString() : base + u'/' + rest;
}

} // namespace

QString home()
{
    if (!g_home)
        g_home = computeHome();
    return *g_home;
}

QString appSupport()
{
    if (!g_appSupport)
        g_appSupport = computeAppSupport();
    return *g_appSupport;
}

QString storeDir()
{
    return inAppSupport(QStringLiteral("Tovali"));
}
QString storeFile()
{
    return inAppSupport(QStringLiteral("Tovali/profiles.json"));
}
QString syncStateFile()
{
    return inAppSupport(QStringLiteral("Tovali/session-sync.json"));
}
QString defaultsFile()
{
    return inAppSupport(QStringLiteral("Tovali/defaults.conf"));
}
QString legacyStoreFile()
{
    return inAppSupport(QStringLiteral("Ostrel/profiles.json"));
}
QString olderStoreDir()
{
    return inAppSupport(QStringLiteral("Kelvane"));
}
QString olderSuiteFile()
{
    return inAppSupport(QStringLiteral("local.kelvane.app.conf"));
}

QString normalize(const QString& path)
{
    QString p = path;
    if (p.startsWith(u'~')) {
        const qsizetype slash = p.indexOf(u'/');
        const QString user = p.mid(1, slash < 0 ? -1 : slash - 1);
        const QString userHome = user.isEmpty() ? home() : passwordHome(user.toLocal8Bit());
        // An unknown user leaves the tilde as it is, like the shell does.
        if (!userHome.isEmpty() || user.isEmpty())
            p = userHome + (slash < 0 ? QString() : p.mid(slash));
    }
    if (!p.startsWith(u'/'))
        p = QDir::currentPath() + u'/' + p;
    // cleanPath resolves "." and ".." lexically and folds repeated slashes; ".." at the root
    // stays at the root.
    p = QDir::cleanPath(p);
    while (p.startsWith(QLatin1String("/../")))
        p.remove(0, 3);
    if (p == QLatin1String("/.."))
        p = QStringLiteral("/");
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    return p;
}

void migrateFromOlderVersions()
{
    if (appSupport().isEmpty())
        return;

    // Files: only before this version has a profile file of its own.
    const QString older = olderStoreDir();
    if (!QFileInfo::exists(storeFile()) && QFileInfo(older).isDir()) {
        QDir().mkpath(storeDir());
        for (const QString& name :
             {QStringLiteral("profiles.json"), QStringLiteral("session-sync.json")}) {
            const QString from = older + u'/' + name;
            const QString to = storeDir() + u'/' + name;
            if (QFileInfo::exists(from) && !QFileInfo::exists(to))
                QFile::copy(from, to);
        }
    }

    // Preferences: copied once, never over a value the user already has.
    UserDefaults& standard = UserDefaults::standard();
    if (standard.object(QStringLiteral("migratedFromKelvane")).toBool())
        return;
    const auto suite = UserDefaults::openExisting(olderSuiteFile());
    if (!suite)
        return; // tried again at the next start
    for (const QString& key : {QStringLiteral("shareSessions"), QStringLiteral("showNameInMenuBar"),
                               QStringLiteral("forceClassicTheme")}) {
        if (!standard.contains(key) && suite->contains(key))
            standard.set(key, suite->object(key));
    }
    standard.set(QStringLiteral("migratedFromKelvane"), true);
}

void resetForTesting()
{
    g_home.reset();
    g_appSupport.reset();
    UserDefaults::resetStandardForTesting();
}

} // namespace tovali::Paths
