// Renders the switcher window as it opens, in the light and the dark appearance, to PNG files in
// the folder given on the command line: four accounts (the first running and in front, so the
// second is selected; badges on all), and a query that matches no account (the create row
// alone). Runs on the offscreen platform over a private home: no window is shown
// and no real file is read.
#include "gallery/GalleryKit.h"
#include "unit/FakePlatform.h"

#include "core/Paths.h"
#include "core/ProfileFile.h"
#include "core/ProfileStore.h"
#include "design/GlassWindow.h"
#include "design/KeyPanel.h"
#include "design/MenuPanel.h"
#include "design/OutsideClickMonitor.h"
#include "design/Theme.h"
#include "launcher/Launcher.h"
#include "platform/AppLocator.h"
#include "platform/Appearance.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/ui/SearchField.h"
#include "switcher/ui/SwitcherController.h"
#include "switcher/ui/SwitcherView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

using namespace tovali;

namespace {

struct Scene {
    const char* name;
    QList<Profile> accounts;
    QString query;
};

// Lets animations and the window's refit settle.
void settle()
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool render(const Scene& scene, bool dark, const AppLocator& apps, const QString& path)
{
    QFile::remove(Paths::storeFile());
    QDir().mkpath(QFileInfo(Paths::storeFile()).absolutePath());
    QFile file(Paths::storeFile());
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(ProfileFile::encode(scene.accounts));
    file.close();

    ProfileStore store(apps);
    FakeClock clock;
    FakeProcessTable processes;
    FakeWindows windows;
    const Profile& first = scene.accounts.first();
    processes.add(desktopId(first.app), 101, {"/app", "--user-data-dir=" + first.dataFolder()});
    windows.front = 101;
    Launcher launcher(Launcher::Platform{&processes, &apps, &clock, nullptr, &windows});
    SwitcherController switcher(store, launcher, {});
    switcher.show();
    if (!scene.query.isEmpty())
        switcher.view()->field()->setText(scene.query);
    settle();

    // On a quiet backdrop, so the window's corners and edge can be judged.
    KeyPanel* panel = switcher.window().panel();
    const int margin = 28;
    const qreal dpr = 2.0;
    QImage image((panel->size() + QSize(2 * margin, 2 * margin)) * dpr,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(dark ? QColor(0x3A, 0x3C, 0x40) : QColor(0xC9, 0xCD, 0xD3));
    {
        QPainter p(&image);
        panel->render(&p, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    }
    switcher.hide();
    return image.save(path);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_DATA_DIRS", (home.path() + "/usr/share").toUtf8());
    Paths::resetForTesting();
    QApplication app(argc, argv);
    const QString dir = gallery::outputFolder(argc, argv);
    if (dir.isEmpty())
        return 2;
    const auto apps = createAppLocator();

    const QList<Profile> four{
        {QUuid::createUuid(), "Work", "Claude-Work", AppKind::claude},
        {QUuid::createUuid(), "Personal", "Claude-Personal", AppKind::claude},
        {QUuid::createUuid(), "Acme Research", "ChatGPT-Acme-Research", AppKind::chatgpt},
        {QUuid::createUuid(), "Side project", "ChatGPT-Side-project", AppKind::chatgpt}};
    const QList<Scene> scenes{{"accounts", four, {}}, {"no-match", four, "Team X"}};

    bool ok = true;
    for (const bool dark : {false, true}) {
        Theme::appearance().setOverride(dark);
        for (const Scene& scene : scenes) {
            const QString path = QStringLiteral("%1/switcher-%2-%3.png")
                                     .arg(dir, QString::fromLatin1(scene.name),
                                          dark ? QStringLiteral("dark") : QStringLiteral("light"));
            ok = render(scene, dark, *apps, path) && ok;
            std::printf("%s\n", qPrintable(path));
        }
    }
    return ok ? 0 : 1;
}
