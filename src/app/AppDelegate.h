#pragma once

#include <QObject>

#include <memory>

namespace tovali {

class MessageBus;
class Settings;

// Owns and wires everything of the running tray application; lives until the process ends.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // Called once the event loop is about to run.
    void applicationDidFinishLaunching();

private:
    void handleShow(const QString& page);

    Settings* m_settings = nullptr;
    std::unique_ptr<MessageBus> m_bus;
};

} // namespace tovali
