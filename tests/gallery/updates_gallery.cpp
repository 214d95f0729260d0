// Renders the update window in each of its states, in the light and the dark appearance, to PNG
// files in the folder given on the command line. Runs on the offscreen platform.
#include "design/Surfaces.h"
#include "design/Theme.h"
#include "gallery/GalleryKit.h"
#include "platform/Appearance.h"
#include "updates/ui/UpdateStyle.h"
#include "updates/ui/UpdateView.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLayout>

#include <cstdio>

using namespace tovali;
using Stage = UpdateState::Stage;

namespace {

FoundUpdate release()
{
    AppcastItem item;
    item.version = QStringLiteral("1.2.0");
    item.displayVersion = QStringLiteral("1.2");
    item.releasePage = QUrl(QStringLiteral("https://tovali.example/releases/1.2"));
    item.notes = QStringLiteral(
        "## What is new\n\n"
        "- The switcher opens on the account you used last, and **Ctrl+1 – 9** reach the "
        "first nine accounts.\n"
        "- Sessions are shared between accounts whose windows are closed.\n"
        "- Reopening every window after an app update keeps their order.\n\n"
        "### Fixed\n\n"
        "- An account whose folder was moved is found again. See "
        "[the release page](https://tovali.example/releases/1.2).\n");
    Enclosure archive;
    archive.url = QUrl(QStringLiteral("https://tovali.example/dl/Tovali-1.2-x86_64.AppImage"));
    archive.length = 48'300'000;
    archive.type = ArchiveType::appImage;
    return {item, archive};
}

// One window's content on the window's surface, as the update window shows it.
QWidget* window(const UpdateState& state, bool installs)
{
    auto* surface = new ClassicSurface(st::updateWindow.radius);
    auto* view = new UpdateView(QStringLiteral("1.1.4"));
    view->setState(state, installs);
    surface->contentLayout()->addWidget(view);
    return surface;
}

QWidget* sheet()
{
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setSpacing(20);
    const FoundUpdate update = release();
    UpdateState available{Stage::available, update, 0, 0, {}};
    UpdateState downloading{Stage::downloading, update, 19'600'000, 48'300'000, {}};
    UpdateState failed{Stage::failed, update, 0, 0,
                       QStringLiteral("the download's signature does not match this program's "
                                      "key; nothing was installed")};
    UpdateState checking{Stage::checking, {}, 0, 0, {}};
    UpdateState upToDate{Stage::upToDate, {}, 0, 0, {}};
    UpdateState checkFailed{Stage::failed,
                            {},
                            0,
                            0,
                            QStringLiteral("the feed could not be fetched: Host "
                                           "tovali.example not found")};
    grid->addWidget(window(available, true), 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(window(available, false), 3, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(window(downloading, true), 0, 1, Qt::AlignTop);
    grid->addWidget(window(failed, true), 1, 1, Qt::AlignTop);
    grid->addWidget(window(checking, true), 2, 1, Qt::AlignTop);
    grid->addWidget(window(upToDate, true), 3, 1, Qt::AlignTop);
    grid->addWidget(window(checkFailed, true), 4, 1, Qt::AlignTop);
    grid->addWidget(window({Stage::installing, update, 0, 0, {}}, true), 5, 1, Qt::AlignTop);
    return page;
}

bool render(QWidget* w, const QString& path)
{
    w->ensurePolished();
    // Several passes: wrapped text learns its height from the width the pass before gave it.
    for (int pass = 0; pass < 3; ++pass) {
        w->adjustSize();
        w->layout()->activate();
        QCoreApplication::processEvents();
    }
    return gallery::render(w, 2.0).save(path);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = gallery::outputFolder(argc, argv);
    if (dir.isEmpty())
        return 2;
    bool ok = true;
    for (const bool dark : {false, true}) {
        Theme::appearance().setOverride(dark);
        std::unique_ptr<QWidget> w(sheet());
        const QString path = dir + (dark ? "/updates-dark.png" : "/updates-light.png");
        ok = render(w.get(), path) && ok;
        std::printf("%s\n", qPrintable(path));
    }
    return ok ? 0 : 1;
}
