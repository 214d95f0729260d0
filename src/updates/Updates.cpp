/*
 * Given a key and a feed address, the constructor creates the controller, copies the updater's
 * state once and then follows it by signals. The automatic-check setting travels the other way,
 * from here to the updater. The updater's findings come back through the delegate overrides and
 * leave as single lines through probeResult. Without configuration m_controller stays null, and
 * its users here test for that.
 */
#include "updates/Updates.h"

#include "platform/Defaults.h"
#include "platform/SystemLog.h"
#include "updates/UpdaterController.h"

#include <QPointer>
#include <QTimer>

namespace tovali {

namespace {

std::optional<QString> debugFeed(const Defaults& defaults)
{
    const QVariant v = defaults.object(Updates::kDebugFeedKey);
    // A missing value or one of another type counts as no address.
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

} // namespace

Updates::Updates(BundleInfo bundle, Updater::Platform platform, QObject* parent)
    : QObject(parent), m_bundle(std::move(bundle)), m_defaults(*platform.defaults)
{
    // The initialisers above have already dereferenced platform.defaults, so it must not be null
    // even where updating is not configured.
    if (!isConfigured())
        return; // no updater at all: canCheck stays false
    // m_defaults refers to the defaults object, not to the platform struct, so it outlasts this
    // move.
    m_controller = new UpdaterController(
        {m_bundle.version, m_bundle.displayVersion, m_bundle.feedUrl, m_bundle.publicKey},
        std::move(platform), this, this);
    Updater& updater = m_controller->updater();
    // Through the writing path, which hands the updater its own value back.
    setAutomaticallyChecks(updater.automaticallyChecksForUpdates());
    // The controller has already started the updater, before the connections below exist, so the
    // current values are copied by hand.
    setCanCheck(updater.canCheckForUpdates());
    setLastChecked(updater.lastUpdateCheckDate());
    connect(&updater, &Updater::canCheckForUpdatesChanged, this, &Updates::setCanCheck);
    connect(&updater, &Updater::lastUpdateCheckDateChanged, this, &Updates::setLastChecked);
}

Updates::~Updates() = default;

bool Updates::isConfigured(const BundleInfo& bundle, const Defaults& defaults)
{
    // No feed address makes up for a missing key; one of blanks counts as missing.
    if (bundle.publicKey.trimmed().isEmpty())
        return false;
    return !bundle.feedUrl.trimmed().isEmpty() || debugFeed(defaults).has_value();
}

bool Updates::isConfigured() const
{
    return isConfigured(m_bundle, m_defaults);
}

void Updates::setAutomaticallyChecks(bool on)
{
    if (m_automaticallyChecks != on) {
        m_automaticallyChecks = on;
        emit automaticallyChecksChanged(on);
    }
    // Runs even when the value did not change: the constructor may pass true while the member is
    // already true.
    if (isConfigured() && m_controller)
        m_controller->updater().setAutomaticallyChecksForUpdates(on);
}

void Updates::setCanCheck(bool can)
{
    if (m_canCheck == can)
        return;
    m_canCheck = can;
    emit canCheckChanged(can);
}

void Updates::setLastChecked(std::optional<QDateTime> date)
{
    // Two absent dates compare equal, so copying the state before any check emits nothing.
    if (m_lastChecked == date)
        return;
    m_lastChecked = date;
    emit lastCheckedChanged(date);
}

void Updates::probe()
{
    if (m_controller) {
        m_controller->updater().checkForUpdateInformation();
        return;
    }
    report(QStringLiteral("updates not configured in this build"));
}

std::optional<QString> Updates::feedUrlString()
{
    return debugFeed(m_defaults);
}

void Updates::didFindValidUpdate(const FoundUpdate& update)
{
    const QString url =
        update.archive ? update.archive->url.toString(QUrl::FullyEncoded) : QStringLiteral("-");
    // The versions come from the feed: a line break in one must not start a line of its own.
    report(QStringLiteral("found update %1 (build %2), url: %3")
               .arg(SystemLog::value(update.item.displayVersion),
                    SystemLog::value(update.item.version), url));
}

void Updates::didNotFindUpdate()
{
    report(QStringLiteral("no update: this is the latest version"));
}

void Updates::didAbortWithError(const QString& description)
{
    report(QStringLiteral("check failed: ") + description);
}

void Updates::willShowUpdate()
{
    if (activate)
        activate();
}

void Updates::report(const QString& line)
{
    if (probeResult)
        probeResult(line);
}

} // namespace tovali
