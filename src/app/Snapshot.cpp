#include "app/Debug.h"
#include "app/Services.h"

#include "core/PanelState.h"
#include "core/Paths.h"
#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "core/StoreFiles.h"
#include "design/Surfaces.h"
#include "design/Theme.h"
#include "launcher/Launcher.h"
#include "panel/PanelView.h"
#include "platform/Appearance.h"
#include "platform/Clock.h"
#include "platform/LogCategories.h"
#include "platform/LoginItem.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/SwitcherModel.h"
#include "switcher/ui/SwitcherView.h"
#include "updates/BundleInfo.h"
#include "updates/Updates.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

namespace tovali::Debug {

namespace {

// Sharp on the screens people review designs on.
constexpr qreal kScale = 2.0;
// How long each view is given to settle before it is captured: its appear rules and the delayed
// focus of a page run in that time.
constexpr int kSettleMs = 500;
// The classic look: the panel's surface with the window's corner radius, and room around it.
constexpr qreal kSurfaceRadius = 26;
constexpr int kClassicMargin = 14;

QColor grey(qreal level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

// The solid ground a view is captured on: behind the whole view in the glass look, around the
// classic surface in the classic look.
QColor ground(bool glass, bool dark)
{
    if (glass)
        return grey(dark ? 0.13 : 0.93);
    return grey(dark ? 0.25 : 0.78);
}

class Ground : public QWidget {
public:
    explicit Ground(QColor color) : m_color(color) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_color);
    }

private:
    QColor m_color;
};

// The size the content asks for, as wide as it likes and as high as that width needs. A few
// rounds, since text that wraps only knows its height once its width is settled.
void fit(QWidget& host)
{
    for (int round = 0; round < 3; ++round) {
        host.layout()->activate();
        const int width = host.sizeHint().width();
        const int height =
            host.hasHeightForWidth() ? host.heightForWidth(width) : host.sizeHint().height();
        host.resize(width, height);
        QCoreApplication::processEvents();
    }
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The view, wrapped for the look and hosted in a window that never reaches the screen, as it
// looks once settled. A null image when no bitmap can be made.
QImage capture(std::unique_ptr<QWidget> view, bool glass, bool dark)
{
    Ground host(ground(glass, dark));
    host.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Shown to Qt, so the view runs its appear rules as in the panel, yet never mapped on a
    // display: no window reaches the user.
    host.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&host);
    column->setSpacing(0);
    // Sized by fit() alone: a window that is never mapped has no size limits to publish.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    QWidget* content = view.release();
    if (glass) {
        column->setContentsMargins(0, 0, 0, 0);
    } else {
        column->setContentsMargins(kClassicMargin, kClassicMargin, kClassicMargin, kClassicMargin);
        auto* surface = new ClassicSurface(kSurfaceRadius);
        surface->contentLayout()->addWidget(content);
        content = surface;
    }
    column->addWidget(content);
    fit(host);
    host.show();
    runFor(kSettleMs);
    fit(host);

    QImage image(host.size() * kScale, QImage::Format_ARGB32_Premultiplied);
    QImage layer(content->size() * kScale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull() || layer.isNull())
        return QImage();
    image.setDevicePixelRatio(kScale);
    image.fill(ground(glass, dark));
    // The content on a layer of its own, laid over the ground afterwards: the classic surface
    // cuts its corners out of whatever lies below it in the same image.
    layer.setDevicePixelRatio(kScale);
    layer.fill(Qt::transparent);
    content->render(&layer, QPoint(), QRegion(), QWidget::DrawChildren);
    QPainter painter(&image);
    painter.drawImage(content->pos(), layer);
    painter.end();
    host.hide();
    return image;
}

// A view to capture, with what it reads that must outlive it.
struct Built {
    std::unique_ptr<QObject> keeper;
    std::unique_ptr<QWidget> view;
};

// What every view is drawn from, made once for the run.
struct World {
    Services& services;
    Defaults& defaults;
    QDir dir;
    ProfileStore store;
    Launcher launcher;
    Settings settings;
    SessionSync sessions;
    std::unique_ptr<LoginItem> loginItem;
    Profile claudeSample;
    Profile chatgptSample;
    // Fresh for each look.
    std::unique_ptr<Updates> updates;

    // The accounts as they are stored, read only: the snapshots write nothing outside their
    // folder, so the profile file is never written over in the format of this version.
    World(Services& s, Defaults& d, const QString& folder)
        : services(s), defaults(d), dir(folder), store(*s.apps, ProfileStore::Writes::never),
          launcher(s.launcherPlatform()), settings(d),
          sessions(dir.filePath(QStringLiteral("sync-state.json")), *s.clock),
          loginItem(createLoginItem(Paths::configHome())),
          // Never stored: nothing adds them to the store, and no folder is made for them.
          claudeSample{QUuid::createUuid(), QStringLiteral("Orsomo"),
                       QStringLiteral("Claude-Orsomo"), AppKind::claude},
          chatgptSample{QUuid::createUuid(), QStringLiteral("Work"), QStringLiteral("ChatGPT-Work"),
                        AppKind::chatgpt}
    {
    }

    // The panel on a fresh state that setUp prepares, with actions that do nothing.
    Built panel(const std::function<void(PanelState&)>& setUp)
    {
        auto ui = std::make_unique<PanelState>();
        setUp(*ui);
        auto view = std::make_unique<PanelView>(PanelView::Models{.store = store,
                                                                  .launcher = launcher,
                                                                  .settings = settings,
                                                                  .sessions = sessions,
                                                                  .ui = *ui,
                                                                  .apps = *services.apps,
                                                                  .clock = *services.clock,
                                                                  .updates = updates.get(),
                                                                  .loginItem = loginItem.get(),
                                                                  .files = nullptr});
        PanelController& panel = view->controller();
        panel.syncNow = [] {};
        panel.hidePanel = [] {};
        panel.quitApp = [] {};
        panel.ask = [](const Alert&) { return AlertAnswer::none; };
        view->setAnimated(false);
        return {std::move(ui), std::move(view)};
    }

    // The switcher's view as it opens, on a fresh model whose actions do nothing.
    Built switcher()
    {
        auto model = std::make_unique<SwitcherModel>(store, launcher);
        model->pick = [](const Profile&) {};
        model->create = [](const QString&) {};
        model->dismiss = [] {};
        model->appear();
        auto view = std::make_unique<SwitcherView>();
        view->setModel(model.get());
        return {std::move(model), std::move(view)};
    }
};

// Renders one view under its base name, dark and then light, each from a view made afresh in
// that appearance, and prints each file's path. Write failures are passed over: the path is
// printed all the same.
void shoot(const QDir& dir, const QString& base, bool glass, const std::function<Built()>& make)
{
    for (const bool dark : {true, false}) {
        Theme::appearance().setOverride(dark);
        Built built = make();
        const QImage image = capture(std::move(built.view), glass, dark);
        if (image.isNull())
            continue;
        const QString path = dir.filePath(
            base + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (image.save(&buffer, "PNG")) {
            if (const auto error = StoreFiles::writeAtomically(path, png))
                qCInfo(lcApp) << "snapshot not written:" << *error;
        }
        std::fprintf(stdout, "%s\n", QFile::encodeName(path).constData());
        std::fflush(stdout);
    }
}

// The sharing status of the real Claude accounts, as the sharing bar shows it: one pass in which
// every folder counts as running, so it only takes inventories and copies nothing.
void fillSharingStatus(World& w)
{
    QList<SessionSync::Folder> folders;
    QSet<QString> running;
    for (const Profile& p : w.store.profiles()) {
        if (p.app != AppKind::claude)
            continue;
        folders.append({p.instanceKey(), p.dataFolder()});
        running.insert(p.instanceKey());
    }
    w.sessions.sync(folders, running, std::nullopt);
}

} // namespace

void snapshot(Services& services, Defaults& defaults, const QString& folder)
{
    // A folder that cannot be made shows as images that do not exist afterwards.
    QDir().mkpath(folder);
    World w(services, defaults, folder);
    fillSharingStatus(w);

    for (const bool glass : {true, false}) {
        Theme::setOverride(glass);
        const QString look = glass ? QStringLiteral("glass") : QStringLiteral("classic");
        w.updates = std::make_unique<Updates>(
            BundleInfo::compiled(),
            Updater::Platform{&defaults, services.clock.get(), nullptr, {}, {}, {}});
        const auto page = [&](const QString& name, const std::function<void(PanelState&)>& setUp) {
            shoot(w.dir, look + name, glass, [&] { return w.panel(setUp); });
        };
        page(QStringLiteral("-list"), [](PanelState&) {});
        page(QStringLiteral("-add"), [](PanelState& ui) {
            ui.setNewName(QStringLiteral("Orsomo"));
            ui.goForward(PanelPage::add());
        });
        page(QStringLiteral("-signin"),
             [&](PanelState& ui) { ui.goForward(PanelPage::signIn(w.claudeSample)); });
        page(QStringLiteral("-signin-chatgpt"),
             [&](PanelState& ui) { ui.goForward(PanelPage::signIn(w.chatgptSample)); });
        page(QStringLiteral("-add-chatgpt"), [](PanelState& ui) {
            ui.setNewName(QStringLiteral("Work"));
            ui.setNewApp(AppKind::chatgpt);
            ui.goForward(PanelPage::add());
        });
        page(QStringLiteral("-settings"),
             [](PanelState& ui) { ui.goForward(PanelPage::settings()); });
        page(QStringLiteral("-reopen"), [&](PanelState& ui) {
            ui.setSigningIn(w.claudeSample);
            ui.setReopenAfterSignIn(w.store.profiles());
        });
        shoot(w.dir, look + QStringLiteral("-switcher"), glass, [&] { return w.switcher(); });
        w.updates.reset();
    }

    Theme::setOverride(std::nullopt);
    Theme::appearance().setOverride(std::nullopt);
}

} // namespace tovali::Debug
