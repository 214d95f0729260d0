#include "launcher/LaunchRules.h"

#include "core/Paths.h"

#include <QDir>

namespace tovali::LaunchRules {

std::optional<QString> userDataDir(const QStringList& arguments)
{
    static const QString option = QStringLiteral("--user-data-dir");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (word.size() > option.size() && word.startsWith(option) && word[option.size()] == u'=')
            return word.mid(option.size() + 1);
        if (word == option) {
            if (i + 1 < arguments.size())
                return arguments[i + 1];
            return std::nullopt;
        }
    }
    return std::nullopt;
}

QString processKey(const RunningProcess& process, AppKind kind)
{
    if (const auto dir = userDataDir(process.arguments))
        return Paths::normalize(*dir);
    if (process.lockedDataDir)
        return Paths::normalize(*process.lockedDataDir);
    // Started without a folder: the app's default instance. On Linux the default folder is named
    // after the app, as Electron names it after the product.
    return Paths::normalize(Paths::configHome() + u'/' + displayName(kind));
}

LaunchRequest launchRequest(const Profile& profile, const AppEntry& app)
{
    LaunchRequest request;
    request.start.program = app.program;
    request.start.arguments = app.command;
    request.foldersToCreate.append(profile.dataFolder());
    if (profile.folderName)
        request.start.arguments.append(QStringLiteral("--user-data-dir=") + profile.dataFolder());
    if (const auto home = profile.codexHome()) {
        request.start.environment.insert(QStringLiteral("CODEX_HOME"), *home);
        request.foldersToCreate.append(*home);
    }
    return request;
}

AppSpec appSpec(AppKind kind, const AppLocator& apps)
{
    AppSpec app;
    app.id = desktopId(kind);
    if (const auto entry = appEntry(apps, kind))
        app.program = entry->program;
    const QString base = Paths::configHome();
    const QString name = displayName(kind);
    const QStringList folders =
        QDir(base).entryList({name, name + QStringLiteral("-*")},
                             QDir::Dirs | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    for (const QString& folder : folders)
        app.lockDirs.append(base + u'/' + folder);
    return app;
}

} // namespace tovali::LaunchRules
