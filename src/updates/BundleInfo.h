#pragma once

#include <QByteArray>
#include <QString>

namespace tovali {

// What the build says about this copy of Tovali: its version, and the update feed's address and
// signing key as the build was configured (TOVALI_FEED_URL, TOVALI_FEED_PUBLIC_KEY; both empty
// in a build from source, which leaves updating unconfigured). The key is compiled in on purpose:
// a key read from a file the user can write would let anyone sign updates.
struct BundleInfo {
    QString version;
    QString displayVersion;
    QString feedUrl;
    QByteArray publicKey;

    // The values compiled into this program.
    static BundleInfo compiled();
};

} // namespace tovali
