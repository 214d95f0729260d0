// Measures the session-sharing pass against standard tools over the same tree, in one run:
//   (a) a steady pass (nothing to copy) against find printing every session's time;
//   (b) a pass that copies 2,000 new sessions into 7 folders against cp -p of the same files.
// Prints both ratios; the goals are (a) at most 1.1 and (b) at most 0.9.
#include "core/SessionSync.h"
#include "WallClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace tovali;

namespace {

// Built on the first call and kept until the program ends, so the reference stays valid for every
// SessionSync made in main, and they all share one time origin.
const Clock& wallClock()
{
    static const WallClock clock;
    return clock;
}

constexpr int kFolders = 8;
constexpr int kSessions = 2000;
constexpr int kSessionBytes = 2048;

// Spreads sessions over 20 directories, since 4 and 5 share no factor: i = 7 gives
// acct3/org2/local_000007.json, and 2,000 sessions put 100 files in each.
QString sessionRel(int i)
{
    return QStringLiteral("acct%1/org%2/local_%3.json")
        .arg(i % 4)
        .arg(i % 5)
        .arg(i, 6, 10, QChar('0'));
}

// Every call writes the same paths, bytes and given time, so folders filled with one time hold
// identical sessions. A failed write ends the program, since timings over a partial tree would
// mean nothing.
void fill(const QString& folder, SessionFiles::FileTime time)
{
    const QByteArray bytes(kSessionBytes, 'x');
    for (int i = 0; i < kSessions; ++i) {
        const QString path = folder + "/claude-code-sessions/" + sessionRel(i);
        if (const Failure failed = SessionFiles::writeWithTime(path, bytes, time))
            qFatal("could not write %s", qPrintable(*failed));
    }
}

// Sorts its own copy, so the caller's rounds keep their order. The list must not be empty; the 7
// and 3 rounds used here are odd, so the middle element is the exact median.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The time includes starting the program and waiting for its exit, however long that takes. Output
// goes to the null device, so reading it adds nothing to the figure.
double timeCommand(const QString& program, const QStringList& args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(-1);
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = 7;
    QTemporaryDir dir;
    const SessionFiles::FileTime t0 = SessionFiles::FileTime(1'700'000'000) * SessionFiles::kSecond;

    // (a) Eight folders holding the same 2,000 sessions.
    const QString steadyRoot = dir.path() + "/steady";
    QList<SessionSync::Folder> folders;
    for (int f = 0; f < kFolders; ++f) {
        const QString url = QStringLiteral("%1/Claude-%2").arg(steadyRoot).arg(f);
        fill(url, t0);
        folders.append({url, url});
    }
    SessionSync steady(dir.path() + "/steady-state.json", wallClock());
    steady.sync(folders, {}, std::nullopt); // settles the state
    QList<double> pass, find;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        const int copied = steady.sync(folders, {}, std::nullopt);
        pass.append(double(t.nsecsElapsed()) / 1e6);
        // A copy here means the round was not steady; it is reported, but its time still counts in
        // the median.
        if (copied != 0)
            std::fprintf(stderr, "steady pass copied %d files\n", copied);
        find.append(
            timeCommand("find", {steadyRoot, "-name", "local_*.json", "-printf", "%T@\\n"}));
    }

    // (b) One folder with 2,000 new sessions, seven empty ones.
    QList<double> copyPass, cp;
    // Each round needs a fresh tree: the pass fills the seven empty folders, so a second pass over
    // them would find nothing new to copy.
    for (int r = 0; r < 3; ++r) {
        const QString root = QStringLiteral("%1/copy%2").arg(dir.path()).arg(r);
        const QString source = root + "/Claude-src";
        fill(source, t0);
        QList<SessionSync::Folder> copyFolders{{source, source}};
        for (int f = 1; f < kFolders; ++f) {
            const QString url = QStringLiteral("%1/Claude-%2").arg(root).arg(f);
            QDir().mkpath(url);
            copyFolders.append({url, url});
        }
        SessionSync sync(root + "/state.json", wallClock());
        QElapsedTimer t;
        t.start();
        const int copied = sync.sync(copyFolders, {}, std::nullopt);
        copyPass.append(double(t.nsecsElapsed()) / 1e6);
        // 2,000 sessions into 7 folders should come to 14,000 copies.
        if (copied != kSessions * (kFolders - 1))
            std::fprintf(stderr, "copying pass copied %d files\n", copied);

        QElapsedTimer c;
        c.start();
        // Seven cp runs one after another, so process starts and creating the destinations count
        // in cp's time.
        for (int f = 1; f < kFolders; ++f) {
            const QString dest = QStringLiteral("%1/cp-%2").arg(root).arg(f);
            QDir().mkpath(dest);
            QProcess p;
            p.start("cp", {"-rp", source + "/claude-code-sessions", dest + "/"});
            p.waitForFinished(-1);
        }
        cp.append(double(c.nsecsElapsed()) / 1e6);
        // Deleted after both clocks were read, so only one round's tree takes up disk space at a
        // time.
        QDir(root).removeRecursively();
    }

    // Ratios of medians, not medians of per-round ratios; below 1 the pass was faster than the
    // tool.
    const double steadyRatio = median(pass) / median(find);
    const double copyRatio = median(copyPass) / median(cp);
    std::printf("steady pass   %8.2f ms   find   %8.2f ms   ratio %.2f (goal <= 1.1)\n",
                median(pass), median(find), steadyRatio);
    std::printf("copying pass  %8.2f ms   cp -p  %8.2f ms   ratio %.2f (goal <= 0.9)\n",
                median(copyPass), median(cp), copyRatio);
    return 0;
}
