#include "app/AppDelegate.h"

#include "core/Paths.h"
#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "design/Theme.h"
#include "launcher/Launcher.h"
#include "platform/Appearance.h"
#include "platform/DesktopWindows.h"
#include "platform/HotKeyBackend.h"
#include "platform/MessageBus.h"
#include "platform/Notifications.h"
#include "platform/ProcessWatcher.h"
#include "platform/SystemLog.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/HotKeys.h"
#include "updates/ProbeFile.h"
#include "updates/UpdaterController.h"
#include "updates/Updates.h"
#include "updates/ui/UpdateWindow.h"

#include <QCoreApplication>
#include <QProcess>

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

void AppDelegate::start()
{
    HotKeys::shared().setBackend(createHotKeyBackend());
    if (!HotKeys::shared().hasBackend())
        SystemLog::write(QStringLiteral(
            "global hot keys are not available in this session; bind a desktop shortcut to the "
            "command “tovali --show switcher” to open the switcher"));

    m_bus = createMessageBus();
    if (!m_bus->listenForShow([this](const QString& page) { handleShow(page); }))
        qCInfo(lcApp) << "no session bus: show requests from the command line are not received";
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
