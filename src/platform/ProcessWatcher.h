#pragma once

#include "platform/ProcessTable.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tovali {

// Tells when instances of the known apps start and end: launched and terminated are delivered
// on the main thread with the app's identity.
class ProcessWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Watch a known instance so its end is seen at once.
    virtual void watch(qint64 pid, const QString& appId) = 0;
    // The apps whose instances a periodic rescan looks for (instances started by hand).
    virtual void setApps(std::function<QList<AppSpec>()> apps) = 0;

signals:
    void launched(const QString& appId);
    void terminated(const QString& appId);
};

} // namespace tovali
