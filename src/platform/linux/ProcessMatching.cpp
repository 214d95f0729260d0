/*
 * Judges from facts gathered beforehand which app, if any, a process is an instance of. An adopted
 * app comes first, then the first executable match whose own words are carried; a held lock then
 * confirms that choice or supplies one where none was made.
 */
#include "platform/linux/ProcessMatching.h"

#include <QFile>

namespace tovali::ProcessMatching {

bool isHelper(const QStringList& args)
{
    for (const QString& word : args) {
        if (word.startsWith(QLatin1String("--type=")) || word.contains(QLatin1String(" --type=")))
            return true;
    }
    return false;
}

bool carriesInOrder(const QStringList& args, const QStringList& words)
{
    if (words.isEmpty())
        return true;
    // Index 0 is the program itself, so matching starts at 1.
    qsizetype next = 0;
    for (qsizetype i = 1; i < args.size() && next < words.size(); ++i) {
        if (args[i] == words[next])
            ++next;
    }
    if (next == words.size())
        return true;
    if (args.size() != 1)
        return false;
    // The added space lets the last word match as a whole word too.
    const QString title = args.first() + u' ';
    qsizetype at = title.indexOf(u' ');
    for (const QString& word : words) {
        if (at < 0)
            return false;
        at = title.indexOf(u' ' + word + u' ', at);
        // Stops on the space after the match, which also opens the next word: in "p a b ",
        // matching "a" moves from 1 to 3.
        if (at >= 0)
            at += word.size() + 1;
    }
    return at >= 0;
}

bool mayLearn(const QByteArray& exe, const QByteArray& ownFolder)
{
    const QString name = QFile::decodeName(exe.mid(exe.lastIndexOf('/') + 1));
    if (!isSharedRuntimeName(name))
        return true;
    // The slash keeps /opt/app from covering /opt/app2.
    return !ownFolder.isEmpty() && exe.startsWith(ownFolder + '/');
}

Verdict judge(const Facts& facts, const QList<AppSpec>& apps,
              const std::function<bool(qsizetype lock)>& holds)
{
    Verdict verdict{facts.adoptedApp, -1};
    for (qsizetype a : facts.byExe) {
        if (verdict.app >= 0)
            break;
        if (carriesInOrder(facts.arguments, apps[a].ownWords))
            verdict.app = a;
    }
    // Locks outlive crashes and power loss, pids are reused, and any program may have a file of
    // the folder open, so a lock's name alone proves nothing: the singleton must be held.
    for (qsizetype l = 0; l < facts.lockApps.size(); ++l) {
        if (verdict.app >= 0 && facts.lockApps[l] != verdict.app)
            continue;
        if (holds(l)) {
            verdict = {facts.lockApps[l], l};
            break;
        }
    }
    // Tested last, so even an adopted or lock-holding helper is dropped.
    if (verdict.app >= 0 && isHelper(facts.arguments))
        return {};
    return verdict;
}

} // namespace tovali::ProcessMatching
