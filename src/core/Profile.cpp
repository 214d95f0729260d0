#include "core/Profile.h"

#include "core/Paths.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace tovali {

QString Profile::dataFolder() const
{
    return Paths::configHome() + u'/' + folderName.value_or(displayName(app));
}

std::optional<QString> Profile::codexHome() const
{
    if (app != AppKind::chatgpt || !folderName)
        return std::nullopt;
    // "ChatGPT-" is cut by count, whatever the first eight characters are.
    return Paths::home() + QStringLiteral("/.codex-") + folderName->mid(8);
}

QString Profile::codexCommand() const
{
    const auto home = codexHome();
    if (!home)
        return QStringLiteral("codex");
    const QString last = home->section(u'/', -1);
    // Inside double quotes a shell still expands $, `, \ and (interactively) !, so a hand-edited
    // folder name could run commands when the user pastes the line. Anything beyond letters,
    // marks, digits, "-" and "_" puts the name in single quotes, where nothing is expanded.
    const QString suffix = last.mid(QStringLiteral(".codex-").size());
    const bool plain = std::all_of(suffix.cbegin(), suffix.cend(), [](QChar c) {
        return c.isLetterOrNumber() || c.isMark() || c == u'-' || c == u'_';
    });
    if (plain)
        return QStringLiteral("CODEX_HOME=\"$HOME/%1\" codex").arg(last);
    QString quoted = last;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return QStringLiteral("CODEX_HOME=\"$HOME/\"'%1' codex").arg(quoted);
}

QString Profile::instanceKey() const
{
    return Paths::normalize(dataFolder());
}

QString Profile::initials(const QString& name)
{
    QString result;
    int taken = 0;
    qsizetype start = 0;
    const auto isSeparator = [](QChar c) { return c == u' ' || c == u'-' || c == u'_'; };
    while (taken < 2 && start < name.size()) {
        while (start < name.size() && isSeparator(name[start]))
            ++start;
        if (start == name.size())
            break;
        // The first user-perceived character of the word, however many code units it spans.
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
        finder.setPosition(start);
        qsizetype end = finder.toNextBoundary();
        if (end < 0)
            end = name.size();
        result += name.mid(start, end - start).toUpper();
        ++taken;
        while (start < name.size() && !isSeparator(name[start]))
            ++start;
    }
    return result.isEmpty() ? QStringLiteral("?") : result;
}

} // namespace tovali
