#pragma once

#include "platform/ProcessTable.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>

// The rules that tell an app's instance from every other process, apart from where the facts
// come from: the scanner reads them from /proc, the tests make them up.
namespace tovali::ProcessMatching {

// Whether the arguments are an Electron or Chromium helper's ("--type=…"); a title rewritten into
// one word keeps the flag inside that word.
bool isHelper(const QStringList& args);

// Whether the arguments, after the program, carry the words in this order (others may come
// between). A title rewritten into one space-joined word carries them inside that word.
bool carriesInOrder(const QStringList& args, const QStringList& words);

// Whether an executable may be remembered as the app's: never a shared runtime, unless it lies
// in the app's own folder (an Electron the app ships itself). ownFolder has its links resolved.
bool mayLearn(const QByteArray& exe, const QByteArray& ownFolder);

// What is known of one process of the user's that may be an instance.
struct Facts {
    qsizetype adoptedApp = -1; // the app Tovali started it for, or -1
    QList<qsizetype> byExe;    // the apps whose program (or a learnt one) it runs, in order
    QStringList arguments;     // its argv as it shows it now
    QList<qsizetype> lockApps; // for each data folder lock that names it, the folder's app
};

// The app a process is an instance of, and the lock that proved it.
struct Verdict {
    qsizetype app = -1;  // -1: no instance (or a helper)
    qsizetype lock = -1; // index into Facts::lockApps when a held lock decided or confirmed it
    bool operator==(const Verdict&) const = default;
};

// (a) Tovali started it; (b) it runs the app's program, or one learnt from the app's instances,
// and carries the app's own words; (c) a lock names it and it holds that folder's process
// singleton, which holds(lock index) tells. A lock of another app than (a) or (b) chose is never
// asked. A helper is no instance whatever else holds.
Verdict judge(const Facts& facts, const QList<AppSpec>& apps,
              const std::function<bool(qsizetype lock)>& holds);

} // namespace tovali::ProcessMatching
