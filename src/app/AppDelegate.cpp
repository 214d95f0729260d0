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
#include "platform/ProcessWatcher.h"
#include "platform/SystemLog.h"
#include "platform/WindowSystem.h"
#include "platform/linux/LinuxPlatform.h"
#include "switcher/HotKeys.h"

namespace tovali {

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
    // The panel and the switcher that serve these requests are not part of this build yet.
    qCInfo(lcApp) << "show request for" << page;
}

} // namespace tovali
