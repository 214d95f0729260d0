#include "platform/linux/DesktopEntryLocator.h"
#include "platform/linux/LinuxPlatform.h"

#include "platform/SystemLog.h"
#include "platform/linux/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

namespace tovali {

namespace {

QString homeDir()
{
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QDir::homePath() : home;
}

// Logs a line about an entry once per run, not on every lookup.
void reportOnce(const QString& line)
{
    static QMutex mutex;
    static QSet<QString> reported;
    QMutexLocker lock(&mutex);
    if (reported.contains(line))
        return;
    reported.insert(line);
    SystemLog::write(line);
}

std::optional<AppEntry> load(const QString& path, const QString& id)
{
    QString error;
    const auto entry = DesktopEntry::read(path, &error);
    if (!entry) {
        if (!error.isEmpty())
            reportOnce(QStringLiteral("ignoring %1: %2").arg(SystemLog::value(path), error));
        return std::nullopt;
    }
    if (entry->boolean(QStringLiteral("Hidden")))
        return std::nullopt;
    const QString type = entry->string(QStringLiteral("Type"));
    if (!type.isEmpty() && type != QLatin1String("Application"))
        return std::nullopt;
    const QString tryExec = entry->string(QStringLiteral("TryExec"));
    if (!tryExec.isEmpty() && DesktopEntryLocator::resolveProgram(tryExec).isEmpty())
        return std::nullopt;

    const QString rawExec = entry->values.value(QStringLiteral("Exec"));
    const auto argv = DesktopEntry::parseExec(rawExec);
    if (!argv) {
        reportOnce(QStringLiteral("ignoring %1: its Exec line cannot be read: %2")
                       .arg(SystemLog::value(path), SystemLog::value(rawExec)));
        return std::nullopt;
    }
    const QString program = DesktopEntryLocator::resolveProgram(argv->first());
    if (program.isEmpty())
        return std::nullopt;
    return AppEntry{path,  id,      entry->string(QStringLiteral("Name")),
                    *argv, program, entry->string(QStringLiteral("Icon"))};
}

} // namespace

QStringList DesktopEntryLocator::applicationDirs()
{
    QStringList bases;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(dataHome))
        dataHome = homeDir() + QStringLiteral("/.local/share");
    bases.append(dataHome);

    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(dir))
            bases.append(dir);
    }

    QStringList dirs;
    for (const QString& base : bases) {
        const QString dir = QDir::cleanPath(base + QStringLiteral("/applications"));
        if (!dirs.contains(dir))
            dirs.append(dir);
    }
    return dirs;
}

QString DesktopEntryLocator::resolveProgram(const QString& program)
{
    if (program.contains(u'/')) {
        if (!QDir::isAbsolutePath(program))
            return {};
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? info.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(program);
}

QList<AppEntry> DesktopEntryLocator::find(const QStringList& desktopIds) const
{
    const QStringList dirs = applicationDirs();
    QList<AppEntry> found;
    for (const QString& id : desktopIds) {
        for (const QString& dir : dirs) {
            const QString path = dir + u'/' + id;
            if (!QFileInfo::exists(path))
                continue;
            // The first file of an ID decides, whether it is usable or not.
            if (auto entry = load(path, id))
                found.append(*entry);
            break;
        }
    }
    return found;
}

std::unique_ptr<AppLocator> createAppLocator()
{
    return std::make_unique<DesktopEntryLocator>();
}

} // namespace tovali
