/*
 * Stores replaced session bytes in a folder per account and path, where the file name alone
 * carries the time and number of a copy. keep lists the copies already there, picks an unused
 * name, writes, and only then prunes by count; tidy walks the folders of all accounts and prunes
 * by age. Both read names back through parse, which undoes nameFor, so these two must change
 * together. A file whose name parse rejects is neither counted nor aged out.
 */
#include "core/KeptCopies.h"

#include "core/DirFiles.h"
#include "platform/SystemLog.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace tovali {

namespace {

const QString kStampFormat = QStringLiteral("yyyyMMdd'T'HHmmss'Z'");
constexpr qsizetype kStampLength = 16; // yyyyMMddTHHmmssZ

// The time must already be UTC, since the format prints a literal Z. For "local_x.json" at
// 12:30:45 on 1 May 2024 this gives "local_x.json.20240501T123045Z", and number 2 adds "-2";
// number 1 stays unwritten.
QByteArray nameFor(const QByteArray& session, const QDateTime& time, int number)
{
    QByteArray name = session + '.' + time.toString(kStampFormat).toLatin1();
    if (number > 1)
        name += '-' + QByteArray::number(number);
    return name;
}

} // namespace

KeptCopies::KeptCopies(const QString& storeDir)
    : m_store(storeDir), m_folder(storeDir + QStringLiteral("/overwritten"))
{
}

std::optional<KeptCopies::Name> KeptCopies::parse(const QByteArray& keptName)
{
    // The last dot, because the session name has dots of its own. A dot in first place would leave
    // an empty session name, so it is rejected too.
    const qsizetype dot = keptName.lastIndexOf('.');
    if (dot <= 0)
        return std::nullopt;
    const QByteArray rest = keptName.mid(dot + 1);
    if (rest.size() < kStampLength)
        return std::nullopt;
    Name name;
    name.session = keptName.left(dot);
    name.time = QDateTime::fromString(QString::fromLatin1(rest.left(kStampLength)), kStampFormat);
    if (!name.time.isValid())
        return std::nullopt;
    // fromString yields local time, as the Z is only literal text to it. This relabels the same
    // clock digits as UTC without shifting them.
    name.time.setTimeSpec(Qt::UTC);
    if (rest.size() > kStampLength) {
        bool ok = false;
        name.number = rest.mid(kStampLength + 1).toInt(&ok);
        // A "-1" is refused because nameFor leaves that number out; accepting it would give one
        // copy two spellings, and keep deletes by the rebuilt name.
        if (rest[kStampLength] != '-' || !ok || name.number < 2)
            return std::nullopt;
    }
    return name;
}

std::optional<QString> KeptCopies::keep(const QString& account, const QString& path,
                                        const QByteArray& bytes, const QDateTime& nowUtc,
                                        QString* error)
{
    const QByteArrayList parts = QFile::encodeName(path).split('/');
    if (parts.size() != 3) {
        *error = QStringLiteral("%1 is not a session path").arg(SystemLog::value(path));
        return std::nullopt;
    }
    if (const auto why = DirFiles::createFolders(m_store)) {
        *error = *why;
        return std::nullopt;
    }
    DirFiles::FolderCache dirs;
    const int dir = dirs.open(
        m_store, {QByteArrayLiteral("overwritten"), QFile::encodeName(account), parts[0], parts[1]},
        true, error);
    if (dir < 0)
        return std::nullopt;

    const QByteArray& session = parts[2];
    QList<Name> kept;
    // The listing takes over the descriptor it is given, so it gets a duplicate, and dir stays
    // open for the write and the unlinks below.
    DirFiles::forEachEntry(DirFiles::Fd(::dup(dir)), [&](int, const char* entry, unsigned char) {
        const auto name = parse(QByteArray(entry));
        if (name && name->session == session)
            kept.append(*name);
    });

    // Names hold whole seconds, so the milliseconds go: 12:30:45.678 becomes 12:30:45.000.
    // Otherwise the comparison with parsed times would miss copies of the same second.
    QDateTime time = nowUtc.toUTC();
    time.setMSecsSinceEpoch(time.toMSecsSinceEpoch() / 1000 * 1000);
    int number = 1;
    // One above the highest number in use, not the count: if 2 and 3 remain after 1 was pruned,
    // the new copy is 4, where counting would give 3 again.
    for (const Name& name : kept) {
        if (name.time == time)
            number = std::max(number, name.number + 1);
    }
    const QByteArray fileName = nameFor(session, time, number);
    DirFiles::Write how;
    how.createMode = 0600;
    how.replace = false;
    const QString keptPath = m_folder + u'/' + account + u'/' + path.section(u'/', 0, 1) + u'/' +
                             QFile::decodeName(fileName);
    if (const auto why = DirFiles::writeAt(dir, fileName, bytes, how)) {
        *error = QStringLiteral("could not write %1: %2").arg(SystemLog::value(keptPath), *why);
        return std::nullopt;
    }

    // Pruning follows the successful write, so a failed write costs no older copy. With eleven
    // copies, oldest first, only i = 0 satisfies i + 10 < 11, and one goes.
    kept.append(Name{session, time, number});
    std::sort(kept.begin(), kept.end());
    for (qsizetype i = 0; i + kPerSession < kept.size(); ++i)
        ::unlinkat(dir, nameFor(session, kept[i].time, kept[i].number).constData(), 0);
    return keptPath;
}

void KeptCopies::tidy(const QDateTime& nowUtc)
{
    const QDateTime oldest = nowUtc.addDays(-kMaxAgeDays);
    // kSecond / 1000 is the number of FileTime units in a millisecond.
    const DirFiles::FileTime now = nowUtc.toMSecsSinceEpoch() * (DirFiles::kSecond / 1000);
    DirFiles::Fd root = DirFiles::openFolder(m_folder, nullptr);
    if (!root.valid())
        return;
    const auto below = [](int parent, const char* name) {
        return DirFiles::openFolderAt(parent, QByteArray(name), false, {}, nullptr);
    };
    // overwritten/<account>/<a>/<b>/<kept copies>
    DirFiles::forEachEntry(std::move(root), [&](int rootFd, const char* account, unsigned char) {
        DirFiles::forEachEntry(below(rootFd, account), [&](int accountFd, const char* a,
                                                           unsigned char) {
            DirFiles::forEachEntry(below(accountFd, a), [&](int aFd, const char* b, unsigned char) {
                DirFiles::forEachEntry(below(aFd, b), [&](int bFd, const char* entry,
                                                          unsigned char) {
                    // Leftovers are dealt with before parsing, since they are judged by the helper
                    // and not by a kept copy's name.
                    if (DirFiles::removeIfLeftover(bFd, entry, now))
                        return;
                    const auto name = parse(QByteArray(entry));
                    struct stat st;
                    // Age comes from the name, not from the file's own times, and a copy exactly
                    // at the limit stays. Symbolic links are not followed, and only regular files
                    // are unlinked.
                    if (name && name->time < oldest &&
                        ::fstatat(bFd, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
                        ::unlinkat(bFd, entry, 0);
                });
            });
        });
    });
}

} // namespace tovali
