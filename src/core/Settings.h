#pragma once

#include <QObject>

namespace tovali {

class UserDefaults;

// The user's two preferences, kept in the user defaults so they survive restarts. Read once at
// construction; afterwards these properties are the truth for the running program.
class Settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool shareSessions READ shareSessions WRITE setShareSessions NOTIFY shareSessionsChanged)
    Q_PROPERTY(bool showNameInMenuBar READ showNameInMenuBar WRITE setShowNameInMenuBar NOTIFY
                   showNameInMenuBarChanged)

public:
    // Over the application's standard defaults, or over the given domain (tests).
    explicit Settings(QObject* parent = nullptr);
    explicit Settings(UserDefaults& defaults, QObject* parent = nullptr);

    bool shareSessions() const { return m_shareSessions; }
    bool showNameInMenuBar() const { return m_showNameInMenuBar; }

    // Every assignment publishes and writes, also of the value already held, so the key then
    // holds an explicit value.
    void setShareSessions(bool on);
    void setShowNameInMenuBar(bool on);

    // Read by the look of every window; not registered, so an absent key is false.
    bool forceClassicTheme() const;

signals:
    void shareSessionsChanged(bool on);
    void showNameInMenuBarChanged(bool on);

private:
    UserDefaults& m_d;
    bool m_shareSessions = true;
    bool m_showNameInMenuBar = true;
};

} // namespace tovali
