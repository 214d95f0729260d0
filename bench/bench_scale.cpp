// How session sharing grows with the number of sessions: three folders holding the same 1,000,
// 10,000 and 100,000 sessions. For each size it prints
//   - the steady pass (nothing to copy) and find over the same tree, and their ratio;
//   - the state file's size and the first pass of a new start (which reads it);
//   - how long the interface's thread waited at most while a pass ran on the passes' thread,
//     in frames at 60 Hz (goal: at most one), beside the time a pass on that thread would hold it.
//   build/bench/bench_scale [MAX_SESSIONS]      (100000 unless given)
#include "core/SessionSync.h"
#include "core/SyncRunner.h"
#include "WallClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace tovali;

namespace {

constexpr int kFolders = 3;
constexpr double kFrameMs = 1000.0 / 60.0;

QString sessionRel(int i)
{
    return QStringLiteral("acct%1/org%2/local_%3.json")
        .arg(i % 4)
        .arg(i % 5)
        .arg(i, 7, 10, QChar('0'));
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeFind(const QString& root)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start("find", {root, "-name", "local_*.json", "-printf", "%T@\\n"});
    p.waitForFinished(-1);
    return ms(t);
}

// Runs one pass on the runner's thread and measures, on this thread, the longest gap between
// turns of the event loop while it ran.
double longestWaitDuringPass(SyncRunner& runner)
{
    bool done = false;
    double longest = 0;
    QElapsedTimer gap;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, ms(gap));
        gap.start();
    });
    gap.start();
    tick.start();
    runner.request(std::nullopt, [&] { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    return longest;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int most = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
    const WallClock clock;
    const SessionFiles::FileTime t0 = SessionFiles::FileTime(1'700'000'000) * SessionFiles::kSecond;
    const QByteArray bytes(512, 'x');

    std::printf("%d folders; sizes are sessions per folder; times are medians of 3 in ms\n",
                kFolders);
    std::printf("%9s %11s %9s %6s %10s %11s %14s %16s\n", "sessions", "steady", "find", "ratio",
                "state MB", "first pass", "pass held", "longest wait");
    double previousPass = 0;
    for (int size = 1000; size <= most; size *= 10) {
        QTemporaryDir dir;
        QList<SessionSync::Folder> folders;
        for (int f = 0; f < kFolders; ++f) {
            const QString url = QStringLiteral("%1/Claude-%2").arg(dir.path()).arg(f);
            for (int i = 0; i < size; ++i) {
                const QString path = url + "/claude-code-sessions/" + sessionRel(i);
                if (const Failure failed = SessionFiles::writeWithTime(path, bytes, t0))
                    qFatal("could not write %s", qPrintable(*failed));
            }
            folders.append({url, url});
        }
        const QString stateFile = dir.path() + "/state/session-sync.json";
        {
            SessionSync settle(stateFile, clock);
            settle.sync(folders, {}, std::nullopt);
        }

        // A new start: its first pass reads the state file.
        SessionSync sessions(stateFile, clock);
        QElapsedTimer first;
        first.start();
        sessions.sync(folders, {}, std::nullopt);
        const double firstPass = ms(first);

        QList<double> pass, find;
        for (int r = 0; r < 3; ++r) {
            QElapsedTimer t;
            t.start();
            if (const int copied = sessions.sync(folders, {}, std::nullopt))
                std::fprintf(stderr, "a steady pass copied %d files\n", copied);
            pass.append(ms(t));
            find.append(timeFind(dir.path()));
        }

        QList<double> waits;
        {
            SyncRunner runner(sessions, [&] { return SyncRunner::Scope{folders, {}}; });
            for (int r = 0; r < 3; ++r)
                waits.append(longestWaitDuringPass(runner));
        }
        const double steady = median(pass);
        std::printf("%9d %11.2f %9.2f %6.2f %10.2f %11.2f %8.2f frames %9.2f frames\n", size,
                    steady, median(find), steady / median(find),
                    double(QFileInfo(stateFile).size()) / (1 << 20), firstPass, steady / kFrameMs,
                    median(waits) / kFrameMs);
        if (previousPass > 0)
            std::printf("%9s steady pass grew %.1f times for 10 times the sessions\n", "",
                        steady / previousPass);
        previousPass = steady;
    }
    std::printf("goal: the interface waits at most 1 frame during a pass at every size\n");
    return 0;
}
