/*
 * Works out how the running program was installed, from its environment, its own path and the dpkg
 * database. The AppImage test comes first and needs no child process; only when it fails is
 * dpkg-query run, and a copy that neither claims stays a source build. The resulting kind then
 * decides the archive type and whether the copy can install archives itself.
 */
#include "updates/Installation.h"

#include "updates/Appcast.h"
#include "updates/UpdatesLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace tovali {

namespace {

constexpr int kQueryMs = 5000;

// Runs a dpkg query; its standard output when it succeeded.
std::optional<QString> dpkgQuery(const QStringList& args)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dpkg-query"));
    if (program.isEmpty())
        return std::nullopt;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start();
    // The caller is blocked here, for up to five seconds a query, and detect() may run two. A
    // program that fails to start also lands in this branch. The second wait reaps the killed
    // child before p is destroyed.
    if (!p.waitForFinished(kQueryMs)) {
        p.kill();
        p.waitForFinished();
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

// The added slash keeps siblings apart: "/tmp/app2/tovali" is not inside "/tmp/app". An empty
// folder, which canonicalFilePath() gives for a missing path, contains nothing; without that check
// its prefix would be "/" and match any absolute path.
bool isInside(const QString& path, const QString& folder)
{
    const QString f = QDir::cleanPath(folder);
    return !f.isEmpty() && path.startsWith(f + u'/');
}

} // namespace

QString Installation::archiveType() const
{
    switch (kind) {
    case Kind::appImage:
        return ArchiveType::appImage;
    case Kind::debian:
        return ArchiveType::debianPackage;
    case Kind::source:
        break;
    }
    return {};
}

bool Installation::installsArchives() const
{
    return kind == Kind::debian || (kind == Kind::appImage && folderWritable);
}

Installation Installation::detect()
{
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (exe.isEmpty())
        exe = QCoreApplication::applicationFilePath();
    return detect(QProcessEnvironment::systemEnvironment(), exe);
}

Installation Installation::detect(const QProcessEnvironment& env, const QString& executable)
{
    Installation inst;
    const QString appImage = env.value(QStringLiteral("APPIMAGE"));
    const QString appDir = env.value(QStringLiteral("APPDIR"));
    if (!appImage.isEmpty() && !appDir.isEmpty()) {
        const QString dir = QFileInfo(appDir).canonicalFilePath();
        const QString exe = QFileInfo(executable).canonicalFilePath();
        const QFileInfo file(appImage);
        if (isInside(exe, dir) && file.isAbsolute()) {
            inst.kind = Kind::appImage;
            // The file we replace is the real one, wherever a link to it was started from.
            inst.program = file.canonicalFilePath();
            const QFileInfo real(inst.program);
            // If APPIMAGE names a file that is gone, program is empty and isFile() fails, so the
            // kind stays appImage but installsArchives() is false.
            inst.folderWritable = real.isFile() && QFileInfo(real.absolutePath()).isWritable();
            return inst;
        }
    }
    inst.program = executable;
    // "package[:arch]: /usr/bin/tovali", one line per owning package.
    const auto owner = dpkgQuery({QStringLiteral("-S"), executable});
    if (owner && !owner->isEmpty()) {
        // For "tovali:amd64: /usr/bin/tovali" the cut at colon and space leaves "tovali:amd64", as
        // the architecture's colon has no space after it. With several owners, as in "a, b:
        // /path", the query below asks about "a" only.
        const QString package = owner->section(u'\n', 0, 0).section(QStringLiteral(": "), 0, 0);
        const auto arch = dpkgQuery({QStringLiteral("-W"), QStringLiteral("-f=${Architecture}"),
                                     package.section(u',', 0, 0).trimmed()});
        if (!package.isEmpty() && arch && !arch->isEmpty()) {
            inst.kind = Kind::debian;
            inst.architecture = *arch;
            inst.installer = QStringLiteral(TOVALI_INSTALL_HELPER);
            return inst;
        }
    }
    qCDebug(lcUpdates) << "a copy built from source:" << executable;
    return inst;
}

} // namespace tovali
