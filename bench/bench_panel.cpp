// Times the account list's update with 50 accounts: after a published change (an instance
// starts or quits, an account is renamed) and after the pointer moves to another row, each over
// 100 rounds including layout and paint. Prints each as a fraction of one 60 Hz frame (16.7 ms);
// the goal is at most 0.05 for each.
#include "PanelWorld.h"

#include "panel/ListPage.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace tovali;

namespace {

constexpr int kRounds = 100;
constexpr double kFrameMs = 1000.0 / 60.0;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs what the change left for the event loop: layout requests, then the repaint.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PanelWorld w;
    QList<Profile> accounts;
    for (int i = 0; accounts.size() + 2 < 50; ++i)
        accounts.append(
            w.add("Account " + QString::number(i), i % 3 ? AppKind::claude : AppKind::chatgpt));

    // The model's own work (the process scan, the profile file's write) is not the list's: the
    // clock runs from the first subscriber of the published change to the last, then through
    // layout and paint.
    QElapsedTimer inSignal;
    qint64 signalNs = 0;
    const auto start = [&] { inSignal.start(); };
    const auto stop = [&] { signalNs = inSignal.nsecsElapsed(); };
    QObject::connect(w.launcher.get(), &Launcher::runningChanged, start);
    QObject::connect(w.store.get(), &ProfileStore::profilesChanged, start);
    PanelView& view = w.make();
    view.setAnimated(true);
    QObject::connect(w.launcher.get(), &Launcher::runningChanged, stop);
    QObject::connect(w.store.get(), &ProfileStore::profilesChanged, stop);
    view.show();
    settle();
    if (view.listPage()->rows().size() != 50) {
        std::fprintf(stderr, "expected 50 rows, got %lld\n",
                     static_cast<long long>(view.listPage()->rows().size()));
        return 1;
    }

    const auto timed = [&](auto&& change, bool fromSignal) {
        QList<double> ms;
        for (int round = 0; round < kRounds; ++round) {
            QElapsedTimer total;
            total.start();
            signalNs = 0;
            change(round);
            const qint64 beforePaint = total.nsecsElapsed();
            QElapsedTimer paint;
            paint.start();
            settle();
            const qint64 paintNs = paint.nsecsElapsed();
            ms.append(((fromSignal ? signalNs : beforePaint) + paintNs) / 1e6);
        }
        return median(ms);
    };

    const Profile target = accounts[7];
    const double running = timed(
        [&](int round) {
            if (round % 2 == 0)
                w.run(target, 4242);
            else
                w.quit(4242);
        },
        true);
    const double rename = timed(
        [&](int round) { w.store->rename(target.id, round % 2 ? "Renamed" : "Account 7"); }, true);
    const double hover = timed(
        [&](int round) { view.controller().setHovered(accounts[round % 2 ? 3 : 4].id); }, false);

    std::printf("list update after running changed: %.3f ms = %.3f frame (goal <= 0.05)\n", running,
                running / kFrameMs);
    std::printf("list update after a rename:        %.3f ms = %.3f frame (goal <= 0.05)\n", rename,
                rename / kFrameMs);
    std::printf("list update after a hover change:  %.3f ms = %.3f frame (goal <= 0.05)\n", hover,
                hover / kFrameMs);
    return 0;
}
