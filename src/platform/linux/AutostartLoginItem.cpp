#include "platform/linux/AutostartLoginItem.h"

#include "core/StoreFiles.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/LinuxPlatform.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace tovali {

namespace {

// Characters that make an Exec word need quotes.
bool reserved(QChar c)
{
    static const QString chars = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return chars.contains(c);
}

// Whether the entry asks to be left out for the desktop running now.
bool shownOnThisDesktop(const DesktopEntry& entry)
{
    const QStringList current =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts);
    const auto names = [&](const QString& key) {
        return entry.string(key).split(u';', Qt::SkipEmptyParts);
    };
    const QStringList only = names(QStringLiteral("OnlyShowIn"));
    const QStringList not_ = names(QStringLiteral("NotShowIn"));
    const bool listed = std::any_of(current.cbegin(), current.cend(),
                                    [&](const QString& d) { return only.contains(d); });
    const bool excluded = std::any_of(current.cbegin(), current.cend(),
                                      [&](const QString& d) { return not_.contains(d); });
    return (only.isEmpty() || listed) && !excluded;
}

} // namespace

AutostartLoginItem::AutostartLoginItem(QString entryFile, QString program)
    : m_entryFile(std::move(entryFile)), m_program(std::move(program))
{
}

QString AutostartLoginItem::execWord(const QString& path)
{
    QString word = path;
    if (std::any_of(path.cbegin(), path.cend(), reserved)) {
        QString quoted;
        for (QChar c : path) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        word = u'"' + quoted + u'"';
    }
    // The value is a string first: its backslashes are escaped once more, and % is a field code.
    word.replace(u'\\', QStringLiteral("\\\\"));
    word.replace(u'%', QStringLiteral("%%"));
    return word;
}

QByteArray AutostartLoginItem::entryText(const QString& program)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Tovali\n"
                                        "Exec=%1\n"
                                        "Icon=live.tovali\n"
                                        "X-GNOME-Autostart-enabled=true\n"
                                        "X-GNOME-Autostart-Delay=5\n"
                                        "X-KDE-autostart-after=panel\n")
                             .arg(execWord(program));
    return text.toUtf8();
}

QString AutostartLoginItem::currentProgram()
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // APPIMAGE and APPDIR are inherited by every child of any AppImage: only a program that runs
    // from inside APPDIR is the AppImage's own.
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    const QString appDir = QFileInfo(qEnvironmentVariable("APPDIR")).canonicalFilePath();
    if (!appImage.isEmpty() && !appDir.isEmpty() && self.startsWith(appDir + u'/'))
        return QFileInfo(appImage).absoluteFilePath();
    return self;
}

bool AutostartLoginItem::isEnabled() const
{
    const auto entry = DesktopEntry::read(m_entryFile);
    if (!entry)
        return false;
    if (entry->boolean(QStringLiteral("Hidden")))
        return false;
    if (entry->values.contains(QStringLiteral("X-GNOME-Autostart-enabled")) &&
        !entry->boolean(QStringLiteral("X-GNOME-Autostart-enabled")))
        return false;
    return shownOnThisDesktop(*entry);
}

Failure AutostartLoginItem::setEnabled(bool on)
{
    if (!on) {
        if (::unlink(QFile::encodeName(m_entryFile).constData()) != 0 && errno != ENOENT)
            return QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    const QString dir = QFileInfo(m_entryFile).absolutePath();
    if (!QDir().mkpath(dir))
        return QStringLiteral("the folder %1 cannot be created").arg(dir);
    // Written whole and atomically, so the desktop never reads half an entry; never through a
    // link that leads nowhere, which would create a file wherever it points.
    return StoreFiles::writeAtomically(m_entryFile, entryText(m_program));
}

std::unique_ptr<LoginItem> createLoginItem(const QString& configHome)
{
    return std::make_unique<AutostartLoginItem>(
        configHome + QStringLiteral("/autostart/live.tovali.desktop"),
        AutostartLoginItem::currentProgram());
}

} // namespace tovali
