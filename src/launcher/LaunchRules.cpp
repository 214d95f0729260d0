#include "launcher/LaunchRules.h"

#include "core/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tovali::LaunchRules {

namespace {

QString fileName(const QString& path)
{
    return path.section(u'/', -1);
}

// A program word of a command, as the desktop would run it: a path as it stands, a bare name
// looked up on PATH.
QString resolveProgram(const QString& word)
{
    if (word.contains(u'/')) {
        const QFileInfo info(word);
        return info.isAbsolute() && info.isFile() && info.isExecutable() ? info.absoluteFilePath()
                                                                         : QString();
    }
    return QStandardPaths::findExecutable(word);
}

// The index of the program that `env` runs in the command, or -1 when it cannot be told. Reads
// GNU env's options: flags, options whose value follows (attached or as the next word), and
// NAME=value words.
qsizetype programAfterEnv(const QStringList& command)
{
    qsizetype i = 1;
    while (i < command.size()) {
        const QString& word = command[i];
        if (word == QLatin1String("--"))
            return i + 1 < command.size() ? i + 1 : -1;
        if (word.startsWith(QLatin1String("--"))) {
            if (word.startsWith(QLatin1String("--split-string")))
                return -1; // the program hides inside a string env splits itself
            i += word == QLatin1String("--unset") || word == QLatin1String("--chdir") ? 2 : 1;
            continue;
        }
        if (word.startsWith(u'-') && word.size() > 1) {
            qsizetype next = i + 1;
            for (qsizetype c = 1; c < word.size(); ++c) {
                const QChar option = word[c];
                if (option == u'S')
                    return -1;
                if (option == u'u' || option == u'C') {
                    if (c + 1 == word.size())
                        ++next; // its value is the next word
                    break;      // else the rest of the word is its value
                }
            }
            i = next;
            continue;
        }
        if (word == QLatin1String("-") || (word.contains(u'=') && !word.startsWith(u'='))) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

} // namespace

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

std::optional<QStringList> splitTitle(const QStringList& arguments, const QStringList& programs)
{
    if (arguments.size() != 1 || !arguments.first().contains(u' '))
        return std::nullopt;
    const QString& title = arguments.first();
    const QString firstWord = title.section(u' ', 0, 0);
    for (const QString& program : programs) {
        if (program.isEmpty())
            continue;
        qsizetype length = -1;
        if (title.startsWith(program + u' '))
            length = program.size(); // a program whose path holds spaces
        else if (fileName(firstWord) == fileName(program))
            length = firstWord.size(); // started through another path or by its name on PATH
        if (length < 0)
            continue;
        QStringList words{title.left(length)};
        words.append(title.mid(length + 1).split(u' ', Qt::SkipEmptyParts));
        return words;
    }
    return std::nullopt;
}

QString processKey(const RunningProcess& process, AppKind kind, const QString& appProgram)
{
    const std::optional<QStringList> split =
        splitTitle(process.arguments, {process.executable, appProgram});
    if (split && process.lockedDataDir)
        return Paths::normalize(*process.lockedDataDir);
    if (const auto dir = userDataDir(split.value_or(process.arguments)))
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
    request.start.logName = app.desktopId.endsWith(QLatin1String(".desktop"))
                                ? app.desktopId.chopped(8)
                                : app.desktopId;
    request.foldersToCreate.append(profile.dataFolder());
    if (profile.folderName)
        request.start.arguments.append(QStringLiteral("--user-data-dir=") + profile.dataFolder());
    if (const auto home = profile.codexHome()) {
        request.start.environment.insert(QStringLiteral("CODEX_HOME"), *home);
        request.foldersToCreate.append(*home);
    }
    return request;
}

AppCommand appCommand(const AppEntry& app)
{
    AppCommand command{app.program, app.command.mid(1)};
    if (fileName(app.program) != QLatin1String("env"))
        return command;
    const qsizetype at = programAfterEnv(app.command);
    if (at < 0)
        return command;
    const QString program = resolveProgram(app.command[at]);
    if (program.isEmpty())
        return command;
    return {program, app.command.mid(at + 1)};
}

bool isSharedCommandFolder(const QString& folder)
{
    static const QStringList system{
        QStringLiteral("/bin"),           QStringLiteral("/sbin"),
        QStringLiteral("/usr/bin"),       QStringLiteral("/usr/sbin"),
        QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/local/sbin"),
        QStringLiteral("/usr/games"),     QStringLiteral("/usr/local/games")};
    const QString clean = QDir::cleanPath(folder);
    if (system.contains(clean))
        return true;
    for (const QString& dir : qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts)) {
        if (QDir::cleanPath(dir) == clean)
            return true;
    }
    return false;
}

AppSpec appSpec(AppKind kind, const AppLocator& apps)
{
    return appSpec(kind, appEntry(apps, kind));
}

AppSpec appSpec(AppKind kind, const std::optional<AppEntry>& entry)
{
    AppSpec app;
    app.id = desktopId(kind);
    if (entry) {
        const AppCommand command = appCommand(*entry);
        app.program = command.program;
        app.ownWords = command.ownWords;
        const QString folder = QFileInfo(command.program).absolutePath();
        if (!isSharedCommandFolder(folder))
            app.ownFolder = folder;
        const QString name = fileName(command.program);
        // Flatpak runs the app in a process namespace of its own: only the pid Tovali started
        // (the sandbox's outer process) is known to stand for it.
        if (name == QLatin1String("flatpak") ||
            command.program.contains(QLatin1String("/flatpak/exports/bin/"))) {
            app.byExecutable = false;
            app.byLock = false;
        } else if (isSharedRuntimeName(name) && app.ownFolder.isEmpty() && app.ownWords.isEmpty()) {
            app.byExecutable = false;
        }
    }
    // The app's folders: its own name, or the name and "-" and more. Compared here rather than
    // through name filters, which QDir turns into a regular expression on every scan.
    const QString base = Paths::configHome();
    const QString name = displayName(kind);
    const QString prefix = name + u'-';
    for (const QString& folder : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (folder == name || folder.startsWith(prefix))
            app.lockDirs.append(base + u'/' + folder);
    }
    return app;
}

} // namespace tovali::LaunchRules
