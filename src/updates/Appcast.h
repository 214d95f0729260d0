#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tovali {

// The kinds of archive a release ships, as the feed's enclosures name them.
namespace ArchiveType {
inline const QString appImage = QStringLiteral("application/vnd.appimage");
inline const QString debianPackage = QStringLiteral("application/vnd.debian.binary-package");
} // namespace ArchiveType

// One downloadable archive of a release.
struct Enclosure {
    QUrl url;
    qint64 length = 0;
    QString type;
    QByteArray signature; // base64 Ed25519 signature of the archive's bytes
};

// How a release's notes are written.
enum class NotesFormat { markdown, plainText, html };

// One release in the feed.
struct AppcastItem {
    QString title;
    QString version;        // compared with ours
    QString displayVersion; // shown to the user; the version when the feed gives none
    QString notes;
    NotesFormat notesFormat = NotesFormat::markdown;
    QUrl releasePage; // the item's link
    QList<Enclosure> enclosures;

    std::optional<Enclosure> enclosure(const QString& type) const;
};

// The update a check found for this copy: the release, and the archive this copy installs when
// it installs archives at all.
struct FoundUpdate {
    AppcastItem item;
    std::optional<Enclosure> archive;
};

// The widely used appcast form of an update feed: an RSS document whose items carry the
// sparkle:version, sparkle:shortVersionString, a description (the notes, with an optional
// sparkle:format of "markdown", "plain-text" or "html"), a link to the release page, and one
// enclosure per archive kind with url, length, type and sparkle:edSignature.
namespace Appcast {

inline const QString kNamespace =
    QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

// The items of the feed; absent with error set when it is not a readable RSS document. Items
// without a usable version, and enclosures without an address, length or signature, are left
// out rather than failing the whole feed.
std::optional<QList<AppcastItem>> parse(const QByteArray& xml, QString* error = nullptr);

// The newest item above currentVersion that this copy can take: with archiveType set, only
// items carrying that kind of enclosure; with it empty (a copy that installs nothing itself),
// every item, offered without a file. Items at or below the current version are never offered.
std::optional<FoundUpdate> bestUpdate(const QList<AppcastItem>& items,
                                      const QString& currentVersion, const QString& archiveType);

} // namespace Appcast

} // namespace tovali
