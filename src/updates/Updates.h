#pragma once

#include "updates/BundleInfo.h"
#include "updates/Updater.h"
#include "updates/UpdaterDelegate.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

namespace tovali {

class Defaults;
class UpdaterController;

// Tovali's thin wrapper around its updater: decides whether updating is configured in this build
// at all, starts the standard controller when it is, mirrors the updater's can-check flag, last
// check date and automatic-check setting for the settings page, answers the updater's delegate
// questions, and offers a silent probe that reports in one line whether an update exists. Main
// thread only; every change is published after it is made.
class Updates : public QObject, private UpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckChanged)
    Q_PROPERTY(bool automaticallyChecks READ automaticallyChecks WRITE setAutomaticallyChecks NOTIFY
                   automaticallyChecksChanged)

public:
    // Over the bundle's values and the platform (whose defaults and clock must outlive this).
    Updates(BundleInfo bundle, Updater::Platform platform, QObject* parent = nullptr);
    ~Updates() override;

    // Whether updating is configured: a public key, and a feed address in the bundle or a
    // string under "debugFeedURL" in the defaults. Read afresh on every call.
    bool isConfigured() const;
    static bool isConfigured(const BundleInfo& bundle, const Defaults& defaults);

    bool canCheck() const { return m_canCheck; }
    std::optional<QDateTime> lastChecked() const { return m_lastChecked; }
    bool automaticallyChecks() const { return m_automaticallyChecks; }
    // Publishes the value and, when there is an updater, hands it on.
    void setAutomaticallyChecks(bool on);

    // Present only when updating is configured.
    UpdaterController* controller() const { return m_controller; }

    // A silent check; its outcome reaches probeResult as one line.
    void probe();
    // Receives the probe's outcome lines; nothing is delivered while it is unset.
    std::function<void(const QString&)> probeResult;
    // Brings Tovali to the front, so the update window opens in front of other programs.
    std::function<void()> activate;

    static inline const QString kDebugFeedKey = QStringLiteral("debugFeedURL");

signals:
    void canCheckChanged(bool canCheck);
    void lastCheckedChanged(std::optional<QDateTime> date);
    void automaticallyChecksChanged(bool on);

private:
    // The updater's questions.
    std::optional<QString> feedUrlString() override;
    void didFindValidUpdate(const FoundUpdate& update) override;
    void didNotFindUpdate() override;
    void didAbortWithError(const QString& description) override;
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool shouldHandleShowingScheduledUpdate() override { return true; }
    void willShowUpdate() override;

    void report(const QString& line);
    void setCanCheck(bool can);
    void setLastChecked(std::optional<QDateTime> date);

    BundleInfo m_bundle;
    Defaults& m_defaults;
    UpdaterController* m_controller = nullptr;
    bool m_canCheck = false;
    std::optional<QDateTime> m_lastChecked;
    bool m_automaticallyChecks = true;
};

} // namespace tovali
