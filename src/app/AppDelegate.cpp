#include "app/AppDelegate.h"

#include "app/SyncSchedule.h"
#include "core/Paths.h"
#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "core/TrayTitle.h"
#include "design/Theme.h"
#include "launcher/Launcher.h"
#include "platform/Appearance.h"
#include "platform/DesktopWindows.h"
#include "platform/HotKeyBackend.h"
#include "platform/MessageBus.h"
#include "platform/Notifications.h"
#include "platform/ProcessWatcher.h"
#include "platform/SystemLog.h"
#include "platform/TrayItem.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/HotKeys.h"
#include "updates/ProbeFile.h"
#include "updates/UpdaterController.h"
#include "updates/Updates.h"
#include "updates/ui/UpdateWindow.h"

#include <QCoreApplication>
#include <QProcess>

#include <QPainter>
#include <QSvgRenderer>

namespace tovali {

namespace {

// Hands over to the newly installed program: it starts on its own, and this run ends.
void relaunch(const QString& program)
{
    if (!QProcess::startDetached(program, {})) {
        SystemLog::write(QStringLiteral("the updated program %1 could not be started; start "
                                        "Tovali again by hand")
                             .arg(program));
    }
    QCoreApplication::quit();
}

} // namespace

AppDelegate::AppDelegate(Defaults& defaults, QObject* parent)
    : QObject(parent), m_defaults(defaults)
{
    m_watcher = createProcessWatcher(*m_services.processes);
    m_windows = createWindowSystem();
    m_appearance = createAppearance();
    m_desktopWindows = createDesktopWindows();
    Theme::setDesktop(m_appearance.get(), m_desktopWindows.get(), &m_defaults);

    // The models, in the order the rest of the program relies on.
    m_store = new ProfileStore(*m_services.apps, this);
    Launcher::Platform platform = m_services.launcherPlatform();
    platform.watcher = m_watcher.get();
    platform.windows = m_windows.get();
    m_launcher = new Launcher(platform, this);
    m_settings = new Settings(m_defaults, this);
    m_sessionSync = new SessionSync(Paths::syncStateFile(), this);
    m_syncSchedule = new SyncSchedule(*m_settings, *m_store, *m_launcher, *m_sessionSync,
                                      *m_services.clock, this);
    m_notifications = createNotifications();
    m_updates = new Updates(
        BundleInfo::compiled(),
        {&m_defaults, m_services.clock.get(), m_notifications.get(), {}, relaunch}, this);
    if (m_updates->controller())
        m_updateWindow = new UpdateWindow(m_updates->controller()->updater(), this);
}

AppDelegate::~AppDelegate()
{
    Theme::setDesktop(nullptr, nullptr, nullptr);
}

namespace {

// The tray icon at the sizes trays ask for, for trays without the installed icon theme.
QList<QImage> trayIcons()
{
    QList<QImage> icons;
    QSvgRenderer svg(QStringLiteral(":/icons/live.tovali.svg"));
    for (int size : {16, 22, 24, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        svg.render(&painter);
        icons.append(image);
    }
    return icons;
}

} // namespace

void AppDelegate::start()
{
    m_tray = createTrayItem(QStringLiteral("live.tovali"), trayIcons(), QString());
    connect(m_tray.get(), &TrayItem::activated, this, [](std::optional<QPoint> at) {
        qCInfo(lcApp) << "tray item activated at" << (at ? *at : QPoint());
    });

    HotKeys::shared().setBackend(createHotKeyBackend());
    if (!HotKeys::shared().hasBackend())
        SystemLog::write(QStringLiteral(
            "global hot keys are not available in this session; bind a desktop shortcut to the "
            "command “tovali --show switcher” to open the switcher"));

    // The title follows on a later turn of the event loop, when every changed value is in.
    const auto title = [this] { updateStatusTitle(); };
    connect(m_launcher, &Launcher::frontKeyChanged, this, title, Qt::QueuedConnection);
    connect(m_launcher, &Launcher::runningChanged, this, title, Qt::QueuedConnection);
    connect(m_store, &ProfileStore::profilesChanged, this, title, Qt::QueuedConnection);
    connect(m_settings, &Settings::showNameInTrayChanged, this, title, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, title, Qt::QueuedConnection);

    m_syncSchedule->start();

    m_bus = createMessageBus();
    if (!m_bus->listenForShow([this](const QString& page) { handleShow(page); }))
        qCInfo(lcApp) << "no session bus: show requests from the command line are not received";
}

void AppDelegate::updateStatusTitle()
{
    if (!m_tray)
        return;
    std::optional<QString> name;
    if (m_settings->showNameInTray()) {
        const auto front = m_store->profile(m_launcher->frontKey());
        if (front && m_launcher->isRunning(*front))
            name = front->name;
    }
    if (name == m_shownTitle)
        return;
    m_shownTitle = name;
    m_tray->setLabel(name ? TrayTitle::shortened(*name) : QString());
}

void AppDelegate::handleShow(const QString& page)
{
    if (page == u"updateprobe") {
        probeUpdatesInto(*m_updates, Paths::storeDir() + QStringLiteral("/debug-updates.txt"));
        return;
    }
    // The panel and the switcher that serve these requests are not part of this build yet.
    qCInfo(lcApp) << "show request for" << page;
}

} // namespace tovali
