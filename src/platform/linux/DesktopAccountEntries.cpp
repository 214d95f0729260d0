/*
 * Keeps one desktop menu entry and a set of PNG icons per account under the data folder, in step
 * with the account list. reconcile drives it: for each account it builds the exact entry text,
 * compares that with the file on disk, and calls write on a difference or a missing icon. It then
 * sweeps the applications folder and hands marked entries without an account to removeEntry. The
 * stem of the account's id ties everything together, since it names the entry file, the icons and
 * the window class. No state is kept between calls beyond the constructor's arguments; the files
 * themselves are the record.
 */
#include "platform/linux/DesktopAccountEntries.h"

#include "core/StoreFiles.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"
#include "platform/linux/AutostartLoginItem.h"
#include "platform/linux/DesktopEntry.h"
#include "platform/linux/LinuxPlatform.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tovali {

namespace {

// Must match the start of what stem() returns: the sweep in reconcile finds entries by this
// prefix, so a mismatch would leave entries of removed accounts behind.
const QString kPrefix = QStringLiteral("live.tovali.account_");
const QString kAccountKey = QStringLiteral("X-Tovali-Account");

// A value of a string key: the characters that the desktop-entry rules escape, escaped, and a
// leading space kept as one.
QString escapedValue(const QString& text)
{
    // A raw line break in an account name would end the value and let the rest pass as a key of
    // its own. A leading space would be lost, because readers trim the value. For example, a
    // space, "a", a tab and "b" become \sa\tb.
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && i == 0)
            out += QStringLiteral("\\s");
        else if (c.unicode() < 0x20)
            out += u' '; // no other control character may stand in a value
        else
            out += c;
    }
    return out;
}

// One element of a list value: ";" separates elements, so one inside is escaped.
QString listElement(const QString& text)
{
    // The semicolon is escaped last; done first, its backslash would itself be doubled by
    // escapedValue. So a;b becomes a\;b.
    return escapedValue(text).replace(u';', QStringLiteral("\\;"));
}

// A symbolic link in the place of a file of ours is someone else's doing: never written through.
bool isLink(const QString& path)
{
    // lstat looks at the link itself, not its target. A path that does not exist gives false, so a
    // first write goes ahead.
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

DesktopAccountEntries::DesktopAccountEntries(QString dataHome, QString program, IconPainter painter)
    : m_dataHome(std::move(dataHome)), m_program(std::move(program)), m_painter(std::move(painter))
{
}

QString DesktopAccountEntries::stem(const QUuid& id)
{
    return desktopName(id);
}

QByteArray DesktopAccountEntries::entryText(const Account& account, const QString& program)
{
    const QString& app = account.appName;
    const QString id = account.id.toString(QUuid::WithoutBraces);
    const QString name = escapedValue(QStringLiteral("%1 (%2)").arg(app, account.name));
    QString text;
    text += QStringLiteral("[Desktop Entry]\n");
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Name=") + name + u'\n';
    text += QStringLiteral("GenericName=") + escapedValue(app) + u'\n';
    text +=
        QStringLiteral("Comment=") +
        escapedValue(
            QStringLiteral("%1 signed in as %2, in a window of its own").arg(app, account.name)) +
        u'\n';
    // The id has no character that needs quoting.
    text += QStringLiteral("Exec=") + AutostartLoginItem::execWord(program) +
            QStringLiteral(" --open ") + id + u'\n';
    // A bare name rather than a path: the icon theme picks the size, so it must equal the file
    // name that iconFile builds.
    text += QStringLiteral("Icon=") + stem(account.id) + u'\n';
    text += QStringLiteral("StartupWMClass=") + stem(account.id) + u'\n';
    text += QStringLiteral("StartupNotify=true\n");
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("Categories=Network;Chat;\n");
    // An account named "a;b" in app "X" gives Keywords=a\;b;X;Tovali; with the separators
    // themselves left unescaped.
    text += QStringLiteral("Keywords=") + listElement(account.name) + u';' + listElement(app) +
            QStringLiteral(";Tovali;\n");
    // The mark by which reconcile later knows the entry as removable; without it the entry would
    // outlive its account.
    text += kAccountKey + u'=' + id + u'\n';
    return text.toUtf8();
}

QString DesktopAccountEntries::entryFile(const QUuid& id) const
{
    return m_dataHome + QStringLiteral("/applications/") + stem(id) + QStringLiteral(".desktop");
}

QString DesktopAccountEntries::iconFile(const QUuid& id, int size) const
{
    // Both places of %1 take the size, so 48 gives icons/hicolor/48x48/apps/. removeEntry builds
    // the same path from a stem, so the two must change together.
    return m_dataHome + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + stem(id) +
           QStringLiteral(".png");
}

void DesktopAccountEntries::reconcile(const QList<Account>& accounts)
{
    // Stems still in use, which the sweep below spares. With an empty account list it stays empty,
    // and every entry carrying the key is removed.
    QSet<QString> wanted;
    for (const Account& account : accounts) {
        wanted.insert(stem(account.id));
        const QByteArray text = entryText(account, m_program);
        const RegularFile::Read now = RegularFile::read(
            entryFile(account.id), DesktopEntry::kFileLimit, RegularFile::Links::refuse);
        // Only the presence of the icons is checked, not their content; one missing size is enough
        // to have the entry and all icons written again.
        bool iconsThere = true;
        for (int size : kIconSizes)
            iconsThere = iconsThere && QFileInfo(iconFile(account.id, size)).isFile();
        // The entry names the account, so a rename changes it and the icons are drawn again.
        if (now.ok() && now.bytes == text && iconsThere)
            continue;
        write(account, text);
    }

    // Every entry of Tovali's whose account is gone. Only regular files that carry the account
    // key are Tovali's; anything else under the name is left alone.
    const QDir apps(m_dataHome + QStringLiteral("/applications"));
    // QDir::System also lists dangling links and special files; the read below refuses what is not
    // a regular file.
    const QStringList names =
        apps.entryList({kPrefix + QStringLiteral("*.desktop")}, QDir::Files | QDir::System);
    for (const QString& name : names) {
        // The filter ensures the ending, so cutting its 8 characters leaves the stem:
        // live.tovali.account_1a2b3c4d.desktop gives live.tovali.account_1a2b3c4d.
        const QString stemOfFile = name.chopped(int(qstrlen(".desktop")));
        if (wanted.contains(stemOfFile))
            continue;
        const QString file = apps.filePath(name);
        const RegularFile::Read read =
            RegularFile::read(file, DesktopEntry::kFileLimit, RegularFile::Links::refuse);
        if (!read.ok())
            continue;
        const auto entry = DesktopEntry::parse(read.bytes);
        if (!entry || !entry->values.contains(kAccountKey))
            continue;
        removeEntry(file, stemOfFile);
    }
}

bool DesktopAccountEntries::write(const Account& account, const QByteArray& text)
{
    const QString file = entryFile(account.id);
    if (isLink(file)) {
        SystemLog::write(QStringLiteral("an account's menu entry is not written: %1 is a symbolic "
                                        "link")
                             .arg(SystemLog::value(file)));
        return false;
    }
    // The icons first, so a menu that notices the entry finds its icon.
    for (int size : kIconSizes) {
        const QImage image = m_painter ? m_painter(account, size) : QImage();
        if (image.isNull())
            continue;
        // Encoded in memory first, so a failed encoding leaves an icon already on disk untouched.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG"))
            continue;
        const QString icon = iconFile(account.id, size);
        if (isLink(icon))
            continue;
        QDir().mkpath(QFileInfo(icon).absolutePath());
        if (const auto error = StoreFiles::writeAtomically(icon, png))
            SystemLog::write(QStringLiteral("could not write an account's icon: ") + *error);
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    // A failed write leaves the text on disk different from the wanted one, so the next reconcile
    // tries again.
    if (const auto error = StoreFiles::writeAtomically(file, text)) {
        SystemLog::write(QStringLiteral("could not write an account's menu entry: ") + *error);
        return false;
    }
    return true;
}

void DesktopAccountEntries::removeEntry(const QString& file, const QString& stemOfFile)
{
    // An entry that is already gone counts as removed, and its icons still go. On any other error
    // the icons stay, as the remaining entry still refers to them.
    if (::unlink(QFile::encodeName(file).constData()) != 0 && errno != ENOENT) {
        SystemLog::write(QStringLiteral("could not remove an account's menu entry: ") +
                         SystemLog::value(file));
        return;
    }
    for (int size : kIconSizes) {
        const QString icon = m_dataHome + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) +
                             stemOfFile + QStringLiteral(".png");
        // Only a regular file of that name: a link there is someone else's doing.
        struct stat st;
        if (::lstat(QFile::encodeName(icon).constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(QFile::encodeName(icon).constData());
    }
}

std::unique_ptr<AccountEntries>
createAccountEntries(std::function<QImage(const AccountEntries::Account&, int size)> painter)
{
    // The program path is taken once, here. If a later run starts from another path, the Exec line
    // differs and reconcile rewrites the entries.
    return std::make_unique<DesktopAccountEntries>(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
        AutostartLoginItem::currentProgram(), std::move(painter));
}

} // namespace tovali
