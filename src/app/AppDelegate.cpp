#include "app/AppDelegate.h"

#include "core/Settings.h"
#include "platform/MessageBus.h"

#include <QLoggingCategory>

namespace tovali {

Q_LOGGING_CATEGORY(lcApp, "tovali.app")

AppDelegate::AppDelegate(QObject* parent) : QObject(parent)
{
    m_settings = new Settings(this);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    m_bus = MessageBus::create();
    if (!m_bus->listenForShow([this](const QString& page) { handleShow(page); }))
        qCInfo(lcApp) << "no session bus: show requests from the command line are not received";
}

void AppDelegate::handleShow(const QString& page)
{
    // The panel and the switcher that serve these requests are not part of this build yet.
    qCInfo(lcApp) << "show request for" << page;
}

} // namespace tovali
