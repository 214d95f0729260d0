#pragma once

#include "updates/Appcast.h"
#include "updates/HttpClient.h"
#include "updates/Installation.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>


namespace tovali {

class ArchiveInstall;
class Clock;
class Defaults;
class FeedCheck;
struct CheckOutcome;
class Notifications;
class UpdaterDelegate;

// Where one update stands, as the update window draws it.
struct UpdateState {
    enum class Stage {
        idle,        // nothing to show
        checking,    // a check the user asked for is running
        available,   // an update is offered
        downloading, // its archive is on its way
        installing,  // the verified archive is being put in place
        upToDate,    // the user's check found nothing newer
        failed,      // the user's check, or the installation, failed
    };
    Stage stage = Stage::idle;
    std::optional<FoundUpdate> update; // available, downloading, installing; failed installs
    qint64 received = 0;               // downloading
    qint64 total = 0;
    QString error; // failed
};

// Tovali's feed updater: it checks the signed feed once a day while the program runs and when
// asked, keeps its own preferences (whether to check automatically, when it last checked, the
// version the user skipped) in the defaults, and drives one update at a time from offer to
// restart. The update window draws its state and sends the user's answers back. Main thread
// only.
class Updater : public QObject {
    Q_OBJECT
public:
    // What the program says about itself.
    struct Bundle {
        QString version;        // compared with the feed's versions
        QString displayVersion; // shown to the user
        QString feedUrl;        // the built-in feed address
        QByteArray publicKey;   // base64 Ed25519 key that signs the feed and the archives
    };
    // What the updater runs on. Defaults and clock are required and must outlive it.
    struct Platform {
        Defaults* defaults = nullptr;
        Clock* clock = nullptr;
        // Gentle reminders; without it a scheduled find opens the update window.
        Notifications* notifications = nullptr;
        // How this copy was installed, asked once when the updater is made; Installation::detect
        // when not given.
        std::function<Installation()> installation;
        // Ends this run and starts the program at the path, after an update was installed.
        std::function<void(const QString& program)> relaunch;
        // What downloads run on, asked for when the first one starts; without it every download
        // fails, saying so.
        HttpClientSource http;
    };

    Updater(Bundle bundle, Platform platform, UpdaterDelegate* delegate, QObject* parent = nullptr);
    ~Updater() override;

    // Begins the daily schedule.
    void start();

    // Whether a check may begin now: none is running and no update is being installed.
    bool canCheckForUpdates() const { return m_canCheck; }
    // When the last check that reached the feed ended; absent before the first.
    std::optional<QDateTime> lastUpdateCheckDate() const { return m_lastCheck; }
    bool automaticallyChecksForUpdates() const { return m_automatic; }
    void setAutomaticallyChecksForUpdates(bool on);
    // The version the user chose to skip; scheduled checks stay quiet about it.
    std::optional<QString> skippedVersion() const;

    // A check the user asked for: the update window shows it from start to end.
    void checkForUpdates();
    // A silent check: only the delegate hears what it found.
    void checkForUpdateInformation();

    const Bundle& bundle() const { return m_bundle; }
    const Installation& installation() const { return m_installation; }
    const UpdateState& state() const { return m_state; }

    // The user's answers in the update window.
    void install();
    void remindLater();
    void skipThisVersion();
    // Stops a running check or download.
    void cancel();
    // Closes the window after an outcome (up to date, failed) or the offer itself.
    void dismiss();

    // The defaults keys this updater keeps.
    static inline const QString kAutomaticKey = QStringLiteral("Updater/automaticallyChecks");
    static inline const QString kLastCheckKey = QStringLiteral("Updater/lastCheckTime");
    static inline const QString kSkippedKey = QStringLiteral("Updater/skippedVersion");

    static constexpr qint64 kCheckIntervalMs = 24LL * 60 * 60 * 1000;
    // The schedule looks at the time of day this often, so sleep and clock changes are noticed.
    static constexpr qint64 kScheduleTickMs = 60LL * 60 * 1000;
    // A first check waits until the program has settled after starting.
    static constexpr qint64 kFirstCheckDelayMs = 60LL * 1000;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void lastUpdateCheckDateChanged(std::optional<QDateTime> date);
    void stateChanged();
    // The update window should come up (and to the front).
    void showRequested();

private:
    enum class CheckKind { user, scheduled, information };

    void beginCheck(CheckKind kind);
    void checkEnded(CheckKind kind, const CheckOutcome& outcome);
    void presentScheduled(const FoundUpdate& update);
    void present(const FoundUpdate& update);
    void installEnded(std::optional<QString> error);
    void setState(UpdateState state);
    void updateCanCheck();
    void schedule(qint64 delayMs);
    void scheduleNext(bool afterFailure);
    void scheduledTick();
    HttpClient& http();

    Bundle m_bundle;
    Platform m_platform;
    UpdaterDelegate* m_delegate;
    Installation m_installation;
    std::unique_ptr<HttpClient> m_http;
    QPointer<FeedCheck> m_check;
    CheckKind m_checkKind = CheckKind::information;
    QPointer<ArchiveInstall> m_install;
    UpdateState m_state;
    bool m_canCheck = false;
    bool m_automatic = true;
    bool m_started = false;
    bool m_installCancelled = false;
    std::optional<QDateTime> m_lastCheck;
    quint64 m_scheduleGeneration = 0;
};

} // namespace tovali
