#include "updates/ArchiveInstall.h"

#include "platform/SystemLog.h"
#include "updates/SafeFetch.h"
#include "updates/Signature.h"
#include "updates/UpdatesLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

namespace tovali {

namespace {

constexpr qint64 kCopyChunk = 1024 * 1024;
// pkexec's own exit codes: the prompt was dismissed, or the user may not do this. The installer
// of updates never ends with either.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

QString lastLine(const QByteArray& output)
{
    const QStringList lines = QString::fromLocal8Bit(output).split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? QString() : lines.last().trimmed();
}

} // namespace

ArchiveInstall::ArchiveInstall(HttpClient& http, Clock& clock, Installation installation,
                               FoundUpdate update, QByteArray publicKey, QObject* parent)
    : QObject(parent), m_http(http), m_clock(clock), m_installation(std::move(installation)),
      m_update(std::move(update)), m_publicKey(std::move(publicKey))
{
}

ArchiveInstall::~ArchiveInstall()
{
    if (m_privileged) {
        // The privileged step outlives us on its own; we only stop listening. A package not yet
        // written out whole ends there, and the installer refuses it as short.
        m_privileged->disconnect(this);
        m_privileged->closeWriteChannel();
        m_privileged->setParent(nullptr);
        connect(m_privileged, &QProcess::finished, m_privileged, &QObject::deleteLater);
    }
}

std::optional<QString> ArchiveInstall::debianFileName(const QString& version,
                                                      const QString& architecture)
{
    // Debian's own file names leave the epoch out.
    QString v = version;
    static const QRegularExpression epoch(QStringLiteral("^[0-9]+:"));
    v.remove(epoch);
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9.+~-]*$"));
    static const QRegularExpression safeArch(QStringLiteral("^[a-z0-9-]+$"));
    if (!safe.match(v).hasMatch() || !safeArch.match(architecture).hasMatch())
        return std::nullopt;
    return QStringLiteral("tovali_%1_%2.deb").arg(v, architecture);
}

void ArchiveInstall::start()
{
    if (!m_update.archive) {
        end(QStringLiteral("this release has no archive for this copy"));
        return;
    }
    const Enclosure& archive = *m_update.archive;
    QString name;
    if (m_installation.kind == Installation::Kind::debian) {
        const auto fileName = debianFileName(m_update.item.version, m_installation.architecture);
        if (!fileName) {
            end(QStringLiteral("the version “%1” cannot name a package file")
                    .arg(m_update.item.version));
            return;
        }
        name = *fileName;
        if (archive.length > kMaxPackage) {
            end(QStringLiteral("the package is larger than the %1 MB its installer takes")
                    .arg(kMaxPackage / (1024 * 1024)));
            return;
        }
    } else {
        name = QStringLiteral("Tovali.AppImage");
    }
    m_folder =
        std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tovali-update-XXXXXX"));
    // mkdtemp makes it 0700 already; said again so nothing depends on that.
    if (!m_folder->isValid() ||
        !QFile::setPermissions(m_folder->path(),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        end(QStringLiteral("no private folder for the download could be made in %1")
                .arg(QDir::tempPath()));
        return;
    }
    m_file = std::make_unique<QFile>(m_folder->filePath(name));
    // Open for reading too: it is checked and then read through this one descriptor.
    if (!m_file->open(QIODevice::ReadWrite | QIODevice::NewOnly)) {
        end(QStringLiteral("the download could not be saved: %1").arg(m_file->errorString()));
        return;
    }
    m_fetch = new SafeFetch(m_http, m_clock, archive.url, archive.length,
                            SafeFetch::deadlineFor(archive.length), m_file.get(), this);
    connect(m_fetch, &SafeFetch::progress, this,
            [this](qint64 received, qint64) { emit progress(received, m_update.archive->length); });
    connect(m_fetch, &SafeFetch::finished, this, &ArchiveInstall::downloaded);
    emit progress(0, archive.length);
}

void ArchiveInstall::cancel()
{
    if (m_fetch)
        m_fetch->abort();
    else if (!m_installing)
        end(QStringLiteral("the download was cancelled"));
}

void ArchiveInstall::downloaded(std::optional<QString> error)
{
    const qint64 received = m_fetch->received();
    const bool tooLarge = m_fetch->tooLarge();
    m_fetch->deleteLater();
    m_fetch = nullptr;
    const qint64 length = m_update.archive->length;
    if (error) {
        end(tooLarge ? QStringLiteral("the download is longer than the %1 bytes the feed "
                                      "announced")
                           .arg(length)
                     : QStringLiteral("the download failed: ") + *error);
        return;
    }
    if (!m_file->flush() || received != length || m_file->size() != length) {
        end(QStringLiteral("the download is shorter than the feed announced (%1 of %2 bytes)")
                .arg(received)
                .arg(length));
        return;
    }
    if (!Signature::verifyFile(*m_file, m_update.archive->signature, m_publicKey)) {
        end(QStringLiteral("the download's signature does not match this program's key; "
                           "nothing was installed"));
        return;
    }
    m_installing = true;
    emit installingStarted();
    if (m_installation.kind == Installation::Kind::debian)
        installDebianPackage();
    else
        installAppImage();
}

void ArchiveInstall::installAppImage()
{
    const QString target = m_installation.program;
    const QFileInfo info(target);
    if (!info.isFile() || info.isSymLink()) {
        end(QStringLiteral("%1 is not a file that can be replaced").arg(target));
        return;
    }
    if (!m_file->seek(0)) {
        end(QStringLiteral("the download could not be read: %1").arg(m_file->errorString()));
        return;
    }
    // A new file beside the old one, renamed over it when whole: a program starting meanwhile
    // sees either the old file or the new one, never half of one.
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        end(QStringLiteral("%1 cannot be replaced: %2").arg(target, out.errorString()));
        return;
    }
    qint64 copied = 0;
    while (copied < m_file->size()) {
        const QByteArray chunk = m_file->read(kCopyChunk);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            break;
        }
        copied += chunk.size();
    }
    const QFileDevice::Permissions mode =
        info.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (!out.setPermissions(mode) || !out.commit()) {
        end(QStringLiteral("%1 cannot be replaced: %2").arg(target, out.errorString()));
        return;
    }
    end(std::nullopt);
}

void ArchiveInstall::installDebianPackage()
{
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty()) {
        end(QStringLiteral("pkexec is not installed, so the package cannot be installed"));
        return;
    }
    const QString installer = m_installation.installer;
    if (installer.isEmpty() || !QFileInfo(installer).isFile()) {
        end(QStringLiteral("the installer of updates, %1, is missing; install Tovali's package "
                           "again by hand")
                .arg(installer));
        return;
    }
    if (!m_file->seek(0)) {
        end(QStringLiteral("the download could not be read: %1").arg(m_file->errorString()));
        return;
    }
    // Root checks the package again, in a folder of its own: whatever a process of the user does
    // to this folder while the password is asked for, only the bytes signed with our key are
    // installed. The installer reads the signature, the length and the package on its input.
    m_privileged = new QProcess(this);
    m_privileged->setProgram(pkexec);
    m_privileged->setArguments({QStringLiteral("--disable-internal-agent"), installer});
    m_privileged->setStandardOutputFile(QProcess::nullDevice());
    connect(m_privileged, &QProcess::started, this, [this] {
        QByteArray head = Signature::rawSignature(m_update.archive->signature);
        const auto length = quint64(m_update.archive->length);
        for (int shift = 56; shift >= 0; shift -= 8)
            head += char((length >> shift) & 0xff);
        m_privileged->write(head);
        m_unsent = m_update.archive->length;
        feedInstaller();
    });
    connect(m_privileged, &QProcess::bytesWritten, this, &ArchiveInstall::feedInstaller);
    connect(m_privileged, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            end(QStringLiteral("pkexec could not be started: %1").arg(m_privileged->errorString()));
    });
    connect(m_privileged, &QProcess::finished, this, [this](int code, QProcess::ExitStatus st) {
        const QString detail = lastLine(m_privileged->readAllStandardError());
        if (st != QProcess::NormalExit)
            end(QStringLiteral("installing the package was interrupted"));
        else if (code == kPkexecDismissed)
            end(QStringLiteral("the request for administrator rights was dismissed"));
        else if (code == kPkexecNotAuthorized)
            end(QStringLiteral("you are not allowed to install software on this computer"));
        else if (code != 0)
            end(QStringLiteral("installing the package failed: %1")
                    .arg(detail.isEmpty() ? QStringLiteral("its installer ended with %1").arg(code)
                                          : SystemLog::value(detail)));
        else
            end(std::nullopt);
    });
    m_privileged->start();
}

void ArchiveInstall::feedInstaller()
{
    // A piece at a time, as the installer takes them, so the package is never held in memory.
    if (!m_privileged || !m_file || m_privileged->state() != QProcess::Running)
        return;
    while (m_unsent > 0 && m_privileged->bytesToWrite() < kCopyChunk) {
        const QByteArray chunk = m_file->read(std::min(m_unsent, kCopyChunk));
        if (chunk.isEmpty())
            break; // the installer finds the package short and says so
        m_privileged->write(chunk);
        m_unsent -= chunk.size();
    }
    if (m_unsent == 0 || m_file->atEnd() || m_file->error() != QFileDevice::NoError)
        m_privileged->closeWriteChannel();
}

void ArchiveInstall::end(std::optional<QString> error)
{
    if (m_ended)
        return;
    m_ended = true;
    if (error)
        qCInfo(lcUpdates) << "update not installed:" << *error;
    m_file.reset();
    m_folder.reset(); // removes the folder and the download in it
    QTimer::singleShot(0, this, [this, error] { emit finished(error); });
}

} // namespace tovali
