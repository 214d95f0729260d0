/*
 * Makes the updater a Qt child, so it is deleted with the controller, and begins its schedule
 * before the constructor returns.
 */
#include "updates/UpdaterController.h"

namespace tovali {

UpdaterController::UpdaterController(Updater::Bundle bundle, Updater::Platform platform,
                                     UpdaterDelegate* delegate, QObject* parent)
    : QObject(parent),
      m_updater(new Updater(std::move(bundle), std::move(platform), delegate, this))
{
    m_updater->start();
}

void UpdaterController::checkForUpdates()
{
    m_updater->checkForUpdates();
}

} // namespace tovali
