#pragma once

#include <QObject>

namespace tovali {

class Defaults;

// The user's preferences, kept in the user defaults so they survive restarts. Read once at
// construction; afterwards these properties are the truth for the running program.
class Settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool shareSessions READ shareSessions WRITE setShareSessions NOTIFY shareSessionsChanged)
    // Stored under "showNameInMenuBar", the key earlier versions wrote.
    Q_PROPERTY(bool showNameInTray READ showNameInTray WRITE setShowNameInTray NOTIFY
                   showNameInTrayChanged)
    Q_PROPERTY(bool showAccountsInMenu READ showAccountsInMenu WRITE setShowAccountsInMenu NOTIFY
                   showAccountsInMenuChanged)

public:
    // Over the application's defaults, which must outlive the settings.
    explicit Settings(Defaults& defaults, QObject* parent = nullptr);

    bool shareSessions() const { return m_shareSessions; }
    bool showNameInTray() const { return m_showNameInTray; }
    // Every account an entry of its own in the desktop's apps menu; stored under
    // "showAccountsInAppsMenu".
    bool showAccountsInMenu() const { return m_showAccountsInMenu; }

    // Every assignment publishes and writes, also of the value already held, so the key then
    // holds an explicit value.
    void setShareSessions(bool on);
    void setShowNameInTray(bool on);
    void setShowAccountsInMenu(bool on);

signals:
    void shareSessionsChanged(bool on);
    void showNameInTrayChanged(bool on);
    void showAccountsInMenuChanged(bool on);

private:
    Defaults& m_d;
    bool m_shareSessions = true;
    bool m_showNameInTray = true;
    bool m_showAccountsInMenu = true;
};

} // namespace tovali
