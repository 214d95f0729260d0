#include "platform/linux/DesktopEntryLocator.h"
#include "platform/linux/LinuxPlatform.h"

#include "core/Fd.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"
#include "platform/linux/DesktopEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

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

// The folders of the programs an entry names by path, so that their changes are heard too.
using ProgramFolders = QSet<QString>;

void notePrograms(ProgramFolders& folders, const QString& program)
{
    if (QDir::isAbsolutePath(program))
        folders.insert(QFileInfo(program).absolutePath());
}

std::optional<AppEntry> load(const QString& path, const QString& id, ProgramFolders& folders)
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
    notePrograms(folders, tryExec);
    if (!tryExec.isEmpty() && DesktopEntryLocator::resolveProgram(tryExec).isEmpty())
        return std::nullopt;

    const QString rawExec = entry->values.value(QStringLiteral("Exec"));
    const auto argv = DesktopEntry::parseExec(rawExec);
    if (!argv) {
        reportOnce(QStringLiteral("ignoring %1: its Exec line cannot be read: %2")
                       .arg(SystemLog::value(path), SystemLog::value(rawExec)));
        return std::nullopt;
    }
    notePrograms(folders, argv->first());
    const QString program = DesktopEntryLocator::resolveProgram(argv->first());
    if (program.isEmpty())
        return std::nullopt;
    return AppEntry{path,  id,      entry->string(QStringLiteral("Name")),
                    *argv, program, entry->string(QStringLiteral("Icon"))};
}

// Everything a change of which may change an answer. A folder that is missing is stood in for by
// the nearest one above it that exists, whose new entries are heard.
constexpr uint32_t kFolderChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                    IN_ONLYDIR;

} // namespace

struct DesktopEntryLocator::Cache {
    QMutex mutex;
    Fd notify;
    // What the answers were read under: the folders, PATH, and the folders of programs.
    QStringList dirs;
    QByteArray path;
    QSet<QString> watched;
    QHash<QString, QList<AppEntry>> answers;

    // True when something watched may have changed since the last look, or nothing is watched.
    bool changed()
    {
        if (!notify.valid())
            return true;
        bool any = false;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            const ssize_t n = ::read(notify.get(), buf, sizeof buf);
            if (n > 0) {
                any = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return any;
        }
    }

    // A folder whose changes must be heard for answers to be kept (required), or one that is
    // merely watched where it can be: a folder of PATH this user may not read can change
    // unheard, as it could not be searched either.
    void watch(const QString& folder, bool required)
    {
        if (!notify.valid() || watched.contains(folder))
            return;
        watched.insert(folder);
        QString at = QDir::cleanPath(folder);
        while (::inotify_add_watch(notify.get(), QFile::encodeName(at).constData(),
                                   kFolderChanges) < 0) {
            const int error = errno;
            if ((error == ENOENT || error == ENOTDIR) && at != QLatin1String("/")) {
                at = QFileInfo(at).absolutePath();
                continue;
            }
            if (required) {
                // Unheard, so nothing is kept: every question reads afresh.
                reportOnce(QStringLiteral("app lookups are not kept: %1 cannot be watched (%2)")
                               .arg(SystemLog::value(at), RegularFile::errnoText(error)));
                notify.reset();
            }
            return;
        }
    }

    // Starts afresh: new watches first, so that no change made while reading is missed.
    void restart(const QStringList& newDirs, const QByteArray& newPath)
    {
        answers.clear();
        watched.clear();
        dirs = newDirs;
        path = newPath;
        notify.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        for (const QString& dir : dirs)
            watch(dir, true);
        for (const QByteArray& dir : path.split(':')) {
            if (dir.startsWith('/'))
                watch(QFile::decodeName(dir), false);
        }
    }
};

DesktopEntryLocator::DesktopEntryLocator() : m_cache(std::make_unique<Cache>()) {}

DesktopEntryLocator::~DesktopEntryLocator() = default;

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
    Cache& cache = *m_cache;
    QMutexLocker lock(&cache.mutex);
    const QStringList dirs = applicationDirs();
    const QByteArray searchPath = qgetenv("PATH");
    if (cache.changed() || dirs != cache.dirs || searchPath != cache.path)
        cache.restart(dirs, searchPath);
    const QString key = desktopIds.join(u'\n');
    if (const auto it = cache.answers.constFind(key); it != cache.answers.cend())
        return *it;

    QList<AppEntry> found;
    ProgramFolders programs;
    for (const QString& id : desktopIds) {
        for (const QString& dir : dirs) {
            const QString path = dir + u'/' + id;
            if (!QFileInfo::exists(path))
                continue;
            // The first file of an ID decides, whether it is usable or not.
            if (auto entry = load(path, id, programs))
                found.append(*entry);
            break;
        }
    }
    for (const QString& folder : std::as_const(programs))
        cache.watch(folder, false);
    // Kept only while every change is heard; a change made while reading is heard next time.
    if (cache.notify.valid())
        cache.answers.insert(key, found);
    return found;
}

std::unique_ptr<AppLocator> createAppLocator()
{
    return std::make_unique<DesktopEntryLocator>();
}

} // namespace tovali
