/*
 * Turns account names into data folder names and finds existing account folders to turn back into
 * accounts. freeName() puts the app's prefix before slug() and counts up until a name is free;
 * discover() goes the other way, taking the prefix off and reading dashes as spaces. The way back
 * is not exact, since slug() drops characters and a dash in the original name also comes back as a
 * space.
 */
#include "core/AccountFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace tovali::AccountFolders {

namespace {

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

// Plain string order: code points of the canonically composed text.
bool codePointLess(const QString& a, const QString& b)
{
    // Composing first makes a letter typed as one code point equal to the same letter with a
    // separate accent. UCS-4 is compared because UTF-16 units would put characters beyond U+FFFF
    // before some that are lower.
    const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end());
}

} // namespace

QString slug(const QString& name)
{
    QStringList words;
    QString word;
    for (const char32_t c : name.toUcs4()) {
        if (isBlank(c)) {
            // A run of blanks, or one at the start, adds no empty word.
            if (!word.isEmpty())
                words.append(word);
            word.clear();
        } else {
            word.append(QString::fromUcs4(&c, 1));
        }
    }
    if (!word.isEmpty())
        words.append(word);

    // Filtering comes after joining, so a word of symbols alone leaves its dashes: "a & b" becomes
    // "a-&-b" and then "a--b". A line break stays inside its word until it is dropped here, so
    // "a", line break, "b" gives "ab".
    const QString joined = words.join(u'-');
    QString kept;
    for (const char32_t c : joined.toUcs4()) {
        if (keepsInSlug(c))
            kept.append(QString::fromUcs4(&c, 1));
    }
    return kept.isEmpty() ? QStringLiteral("Account") : kept;
}

QList<Profile> discover(const QString& base)
{
    QDir dir(base);
    // An empty path would make QDir stand for the current directory.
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
        // "Claude-3p" has the prefix of an account folder but belongs to the app, so the prefix
        // alone does not decide.
        if (!kind || reservedFolders(*kind).contains(name))
            continue;
        if (!QFileInfo::exists(base + u'/' + name + QStringLiteral("/Local State")))
            continue;
        // "Claude-Work-EU" gives "Work EU". A bare "Claude-" leaves nothing, so the whole folder
        // name is shown instead.
        QString display = name.mid(displayName(*kind).size() + 1).replace(u'-', u' ');
        if (display.isEmpty())
            display = name;
        // The id is new on each call, so two discoveries of the same folder give different ids.
        found.append(Profile{QUuid::createUuid(), display, name, *kind});
    }
    return found;
}

QString freeName(const QString& name, AppKind app,
                 const std::function<bool(const QString&)>& isTaken)
{
    const QString base = displayName(app) + u'-' + slug(name);
    const QStringList reserved = reservedFolders(app);
    const auto taken = [&](const QString& candidate) {
        return reserved.contains(candidate) || isTaken(candidate);
    };
    if (!taken(base))
        return base;
    // Ends only when isTaken answers false for some number.
    for (qint64 n = 2;; ++n) {
        const QString candidate = base + u'-' + QString::number(n);
        if (!taken(candidate))
            return candidate;
    }
}

} // namespace tovali::AccountFolders
