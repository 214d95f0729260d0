// Renders the panel's pages in their states, in the light and the dark appearance, to PNG files
// in the folder given on the command line: the list with four accounts of both apps (one in
// front, one hovered, one being renamed) with the error line and sharing on, the empty hint with
// sharing off, the reopen card; the add page empty and named; the sign-in page alone and closing
// other windows; the settings with updating set up or not. Runs on the offscreen platform over real
// models on a private home.
#include "PanelWorld.h"
#include "gallery/GalleryKit.h"

#include "design/Surfaces.h"
#include "design/Theme.h"
#include "panel/ListPage.h"
#include "panel/RowMenu.h"
#include "platform/Appearance.h"
#include "updates/Updater.h"
#include "updates/Updates.h"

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
    const QImage image = gallery::render(&surface, 2.0);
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
    view.controller().setHovered(lab.id);
    for (const auto& item : RowMenu::items(view.controller(), usual, false)) {
        if (item.title == "Rename")
            item.run();
    }
    view.controller().setEditName("Personal");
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

// The add page, empty with one app installed, or named with both (the picker shows).
bool addEmpty(const QString& path)
{
    PanelWorld w(QList<AppKind>{AppKind::claude});
    PanelView& view = w.make();
    view.controller().startAdd();
    return render(view, path);
}

bool addNamed(const QString& path)
{
    PanelWorld w;
    PanelView& view = w.make();
    view.controller().startAdd();
    w.ui.setNewApp(AppKind::chatgpt);
    w.ui.setNewName("Research Lab");
    return render(view, path);
}

// The sign-in page alone, and with two other windows of the app to close.
bool signInAlone(const QString& path)
{
    PanelWorld w;
    const Profile lab = w.add("Research Lab", AppKind::chatgpt);
    PanelView& view = w.make();
    w.ui.goForward(PanelPage::signIn(lab));
    return render(view, path);
}

bool signInClosing(const QString& path)
{
    PanelWorld w;
    const Profile work = w.add("Work", AppKind::claude);
    const Profile fresh = w.add("Personal", AppKind::claude);
    PanelView& view = w.make();
    w.run(w.store->ordered().first(), 700);
    w.run(work, 701);
    w.ui.goForward(PanelPage::signIn(fresh));
    return render(view, path);
}

// The list with the reopen card after a sign-in closed two windows.
bool reopen(const QString& path)
{
    PanelWorld w(QList<AppKind>{AppKind::claude});
    const Profile work = w.add("Work", AppKind::claude);
    const Profile fresh = w.add("Personal", AppKind::claude);
    PanelView& view = w.make();
    w.ui.startSignIn(fresh, {w.store->ordered().first(), work});
    w.run(fresh, 702);
    return render(view, path);
}

// The settings, with updating not set up, or set up and checked an hour ago.
bool settings(const QString& path, bool configured)
{
    PanelWorld w;
    w.add("Work", AppKind::claude);
    FakeClock updaterClock;
    IniDefaults defaults(w.env.root() + "/updater.conf");
    defaults.set(Updater::kLastCheckKey, w.wall.wall.addSecs(-3600).toString(Qt::ISODateWithMs));
    BundleInfo bundle{"0.1.0", "0.1.0", QString(), QByteArray()};
    if (configured)
        bundle = {"0.1.0", "0.1.0", "https://127.0.0.1:9/feed.xml", QByteArray(32, 'k').toBase64()};
    Updater::Platform platform;
    platform.defaults = &defaults;
    platform.clock = &updaterClock;
    Updates updates(bundle, platform);
    w.updates = &updates;
    PanelView& view = w.make();
    w.ui.openSettings();
    return render(view, path);
}

bool settingsPlain(const QString& path)
{
    return settings(path, false);
}

bool settingsUpdates(const QString& path)
{
    return settings(path, true);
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
        const QString scheme = dark ? "dark" : "light";
        for (const auto& [name, draw] : QList<QPair<QString, bool (*)(const QString&)>>{
                 {"list", accounts},
                 {"list-empty", empty},
                 {"add-empty", addEmpty},
                 {"add-named", addNamed},
                 {"signin-alone", signInAlone},
                 {"signin-closing", signInClosing},
                 {"list-reopen", reopen},
                 {"settings", settingsPlain},
                 {"settings-updates", settingsUpdates}}) {
            const QString path = dir + "/" + name + "-" + scheme + ".png";
            ok = draw(path) && ok;
            std::printf("%s\n", qPrintable(path));
        }
    }
    return ok ? 0 : 1;
}
