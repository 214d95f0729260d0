#pragma once

#include "updates/Appcast.h"
#include "updates/Installation.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QFile;
class QProcess;
class QTemporaryDir;

namespace tovali {

class Clock;
class HttpClient;
class SafeFetch;

// Puts one verified archive in place: downloads it into a private temporary folder (0700),
// checks its length and its Ed25519 signature, and only then installs it the way this copy was
// installed: an AppImage replaced atomically in its own folder, keeping its mode; a Debian
// package handed to the installer of updates, which runs as root through pkexec and checks it
// again itself. The download is read only through the descriptor it was written and checked
// through, never opened again by name. A failed step leaves the installed program as it was. The
// folder is removed when the work ends, however it ends.
class ArchiveInstall : public QObject {
    Q_OBJECT
public:
    // The clock keeps the download's deadline.
    ArchiveInstall(HttpClient& http, Clock& clock, Installation installation, FoundUpdate update,
                   QByteArray publicKey, QObject* parent = nullptr);
    ~ArchiveInstall() override;

    // Begins the download.
    void start();
    // Stops a download; finished follows with an error. The privileged step, once asked for,
    // runs to its end.
    void cancel();
    bool installing() const { return m_installing; }

    // The name the downloaded package is given: tovali_<version>_<arch>.deb (no epoch), or
    // absent when the version cannot stand in a file name.
    static std::optional<QString> debianFileName(const QString& version,
                                                 const QString& architecture);

    // The largest Debian package the installer of updates takes.
    static constexpr qint64 kMaxPackage = 512LL * 1024 * 1024;

signals:
    void progress(qint64 received, qint64 total);
    // The download verified and the archive is being put in place.
    void installingStarted();
    // Absent error: the new version is in place and can be started.
    void finished(std::optional<QString> error);

private:
    void downloaded(std::optional<QString> error);
    void installAppImage();
    void installDebianPackage();
    void feedInstaller();
    void end(std::optional<QString> error);

    HttpClient& m_http;
    Clock& m_clock;
    Installation m_installation;
    FoundUpdate m_update;
    QByteArray m_publicKey;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<QFile> m_file;
    QPointer<SafeFetch> m_fetch;
    QPointer<QProcess> m_privileged;
    qint64 m_unsent = 0; // of the package, to the installer
    bool m_installing = false;
    bool m_ended = false;
};

} // namespace tovali
