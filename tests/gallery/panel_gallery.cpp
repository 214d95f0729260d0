// Renders the panel's account list in its states, in the light and the dark appearance, to PNG
// files in the folder given on the command line: four accounts of both apps (one in front, one
// hovered, one being renamed) with the error line and sharing on, and the empty hint with
// sharing off. Runs on the offscreen platform over real models on a private home.
#include "PanelWorld.h"

#include "design/Surfaces.h"
#include "design/Theme.h"
#include "panel/ListPage.h"
#include "panel/RowMenu.h"
#include "platform/Appearance.h"

#include <QApplication>
#include <QBoxLayout>
#include <QImage>

#include <cstdio>

using namespace tovali;

namespace {

// The view on the panel window's surface, as wide as the view and as high as it asks.
bool render(PanelView& view, const QString& path)
{
    ClassicSurface surface(26);
    view.setParent(&surface);
    surface.contentLayout()->addWidget(&view);
    for (int pass = 0; pass < 3; ++pass) {
        surface.resize(view.width(), view.heightForWidth(view.width()));
        surface.layout()->activate();
        QCoreApplication::processEvents();
    }
    const qreal dpr = 2.0;
    QImage image(surface.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    surface.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    view.setParent(nullptr);
    return image.save(path);
}

bool accounts(const QString& path)
{
    PanelWorld w;
    const Profile work = w.add("Work", AppKind::claude);
    const Profile lab = w.add("Research Lab", AppKind::chatgpt);
    PanelView& view = w.make();
    const Profile usual = w.store->ordered().first();
    w.run(work, 700);
    w.windows.bringToFront(700);
    QCoreApplication::processEvents();
    w.run(lab, 701);
    view.setHovered(lab.id);
    for (const auto& item : RowMenu::items(view, usual, false)) {
        if (item.title == "Rename")
            item.run();
    }
    view.setEditName("Personal");
    w.launcher->setLastError("ChatGPT couldn't be opened: the program ended at once.");
    w.sessions->sync({}, {}, std::nullopt);
    w.wall.wall = w.sessions->lastSync()->addSecs(5 * 60);
    view.listPage()->refreshTimes();
    return render(view, path);
}

bool empty(const QString& path)
{
    PanelWorld w;
    w.settings->setShareSessions(false);
    PanelView& view = w.make();
    return render(view, path);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: panel_gallery FOLDER\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    bool ok = true;
    for (const bool dark : {false, true}) {
        Theme::appearance().setOverride(dark);
        const QString scheme = dark ? "dark" : "light";
        for (const auto& [name, draw] : QList<QPair<QString, bool (*)(const QString&)>>{
                 {"list", accounts}, {"list-empty", empty}}) {
            const QString path = dir + "/" + name + "-" + scheme + ".png";
            ok = draw(path) && ok;
            std::printf("%s\n", qPrintable(path));
        }
    }
    return ok ? 0 : 1;
}
