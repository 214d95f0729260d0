#include "core/ProfileStore.h"

#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "core/StoreFiles.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tovali {

namespace {

enum class FileState { missing, usable, empty, unreadable };

struct Candidate {
    FileState state = FileState::missing;
    QList<Profile> profiles;
};

Candidate readCandidate(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {FileState::unreadable, {}};
    const auto decoded = ProfileFile::decode(file.readAll());
    if (file.error() != QFileDevice::NoError || !decoded)
        return {FileState::unreadable, {}};
    if (decoded->isEmpty())
        return {FileState::empty, {}};
    return {FileState::usable, *decoded};
}

// The letters, marks and digits of the name (by Unicode scalar), with "-" and "_".
bool keepsInSlug(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return c == U'-' || c == U'_';
    }
}

// Spaces and tabs split a name into words; line breaks do not.
bool isBlank(char32_t c)
{
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

QString slug(const QString& name)
{
    QStringList words;
    QString word;
    for (const char32_t c : name.toUcs4()) {
        if (isBlank(c)) {
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!word.isEmpty())
        words.append(word);

    const QString joined = words.join(u'-');
    QString kept;
    for (const char32_t c : joined.toUcs4()) {
        if (keepsInSlug(c))
            kept.append(QString::fromUcs4(&c, 1));
    }
    return kept.isEmpty() ? QStringLiteral("Account") : kept;
}

// Plain string order: code points of the canonically composed text.
bool codePointLess(const QString& a, const QString& b)
{
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

QString defaultName(AppKind kind)
{
    return kind == AppKind::claude ? QStringLiteral("Main") : QStringLiteral("ChatGPT");
}

} // namespace

ProfileStore::ProfileStore(QObject* parent) : QObject(parent)
{
    load();
}

void ProfileStore::load()
{
    const QString storeFile = Paths::storeFile();
    const Candidate current = readCandidate(storeFile);
    if (current.state == FileState::usable) {
        m_profiles = current.profiles;
    } else {
        const Candidate legacy = readCandidate(Paths::legacyStoreFile());
        if (legacy.state == FileState::usable) {
            m_profiles = legacy.profiles;
        } else {
            m_profiles = {Profile{QUuid::createUuid(), QStringLiteral("Main"), std::nullopt,
                                  AppKind::claude}};
            m_profiles += discoverExisting();
        }
    }
    addMissingDefaults();

    // The save below would replace a profile file that could not be read; keep it first, so
    // nothing the user had is lost.
    if (current.state == FileState::unreadable) {
        const auto kept = StoreFiles::keepAside(storeFile);
        if (!kept) {
            SystemLog::write(QStringLiteral("Tovali: profile file %1 could not be read and could "
                                            "not be set aside; it is left as it is")
                                 .arg(storeFile));
            return;
        }
        SystemLog::write(QStringLiteral("Tovali: profile file %1 could not be read; kept as %2")
                             .arg(storeFile, *kept));
    }
    save();
}

void ProfileStore::addMissingDefaults()
{
    for (AppKind kind : allAppKinds()) {
        if (!isInstalled(kind))
            continue;
        const bool hasDefault =
            std::any_of(m_profiles.begin(), m_profiles.end(),
                        [&](const Profile& p) { return p.app == kind && !p.folderName; });
        if (!hasDefault)
            m_profiles.append(Profile{QUuid::createUuid(), defaultName(kind), std::nullopt, kind});
    }
}

QList<Profile> ProfileStore::discoverExisting()
{
    const QString base = Paths::appSupport();
    QDir dir(base);
    if (base.isEmpty() || !dir.exists())
        return {};
    QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    std::sort(names.begin(), names.end(), codePointLess);

    QList<Profile> found;
    for (const QString& name : names) {
        std::optional<AppKind> kind;
        for (AppKind k : allAppKinds()) {
            if (name.startsWith(displayName(k) + u'-')) {
                kind = k;
                break;
            }
        }
        if (!kind || reservedFolders(*kind).contains(name))
            continue;
        if (!QFileInfo::exists(base + u'/' + name + QStringLiteral("/Local State")))
            continue;
        QString display = name.mid(displayName(*kind).size() + 1).replace(u'-', u' ');
        if (display.isEmpty())
            display = name;
        found.append(Profile{QUuid::createUuid(), display, name, *kind});
    }
    return found;
}

QList<Profile> ProfileStore::ordered() const
{
    QList<Profile> out;
    for (AppKind kind : allAppKinds()) {
        for (const Profile& p : m_profiles) {
            if (p.app == kind)
                out.append(p);
        }
    }
    return out;
}

QList<AppKind> ProfileStore::apps() const
{
    QList<AppKind> out;
    for (AppKind kind : allAppKinds()) {
        if (std::any_of(m_profiles.begin(), m_profiles.end(),
                        [&](const Profile& p) { return p.app == kind; }))
            out.append(kind);
    }
    return out;
}

std::optional<Profile> ProfileStore::profile(const std::optional<QString>& key) const
{
    if (!key)
        return std::nullopt;
    for (const Profile& p : m_profiles) {
        if (p.instanceKey() == *key)
            return p;
    }
    return std::nullopt;
}

bool ProfileStore::canMove(const Profile& profile, int offset) const
{
    QList<QUuid> group;
    for (const Profile& p : m_profiles) {
        if (p.app == profile.app)
            group.append(p.id);
    }
    const qsizetype at = group.indexOf(profile.id);
    if (at < 0)
        return false;
    const qint64 target = qint64(at) + offset;
    return target >= 0 && target < group.size();
}

void ProfileStore::move(const QUuid& id, int offset)
{
    const qsizetype at = indexOf(id);
    if (at < 0)
        return;
    QList<qsizetype> group;
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles[i].app == m_profiles[at].app)
            group.append(i);
    }
    const qint64 target = qint64(group.indexOf(at)) + offset;
    if (target < 0 || target >= group.size())
        return;
    QList<Profile> next = m_profiles;
    next.swapItemsAt(at, group[target]);
    setProfiles(next);
    save();
}

Profile ProfileStore::add(const QString& name, AppKind app)
{
    const QString trimmed = name.trimmed();
    Profile p{QUuid::createUuid(), trimmed, freeFolderName(trimmed, app), app};
    QList<Profile> next = m_profiles;
    next.append(p);
    setProfiles(next);
    save();
    return p;
}

void ProfileStore::rename(const QUuid& id, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    const qsizetype at = indexOf(id);
    if (at >= 0) {
        QList<Profile> next = m_profiles;
        next[at].name = trimmed;
        setProfiles(next);
    }
    save();
}

void ProfileStore::remove(const QUuid& id)
{
    const qsizetype at = indexOf(id);
    if (at >= 0 && m_profiles[at].folderName) {
        QList<Profile> next = m_profiles;
        next.removeAt(at);
        setProfiles(next);
    }
    save();
}

void ProfileStore::save()
{
    const QString dir = Paths::storeDir();
    if (!QDir().mkpath(dir)) {
        SystemLog::write(
            QStringLiteral("Tovali: could not save profiles: could not create the folder %1")
                .arg(dir));
        return;
    }
    if (const auto error =
            StoreFiles::writeAtomically(Paths::storeFile(), ProfileFile::encode(m_profiles)))
        SystemLog::write(QStringLiteral("Tovali: could not save profiles: ") + *error);
}

QString ProfileStore::freeFolderName(const QString& name, AppKind app) const
{
    const QString base = displayName(app) + u'-' + slug(name);
    const QStringList reserved = reservedFolders(app);
    const auto taken = [&](const QString& candidate) {
        if (reserved.contains(candidate))
            return true;
        return std::any_of(m_profiles.begin(), m_profiles.end(),
                           [&](const Profile& p) { return p.folderName == candidate; });
    };
    if (!taken(base))
        return base;
    for (qint64 n = 2;; ++n) {
        const QString candidate = base + u'-' + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

void ProfileStore::setProfiles(QList<Profile> profiles)
{
    m_profiles = std::move(profiles);
    emit profilesChanged();
}

qsizetype ProfileStore::indexOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles[i].id == id)
            return i;
    }
    return -1;
}

} // namespace tovali
