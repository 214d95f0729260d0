#include "app/HttpModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace tovali {

namespace {

constexpr char kModuleName[] = "tovali-http.so";

// Only a regular file is taken, in a folder reached without a symbolic link, so neither a link
// in the module's place nor a linked folder can lead the program to load code from elsewhere.
QString findModule(const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
        if (QFileInfo(clean).canonicalFilePath() != clean)
            continue; // missing, or a link stands somewhere on the way
        const QFileInfo module(QDir(clean).filePath(QLatin1String(kModuleName)));
        if (module.isFile() && !module.isSymLink())
            return module.filePath();
    }
    return {};
}

} // namespace

std::unique_ptr<HttpClient> loadHttpModule(QString* whyNot)
{
    // Only the program's own folders are looked in: code is never loaded from a path the
    // environment or a data folder could name.
    const QDir programDir(QCoreApplication::applicationDirPath());
    return loadHttpModuleFrom(
        {QDir::cleanPath(programDir.filePath(QStringLiteral(TOVALI_MODULE_DIR_FROM_BIN))),
         programDir.path()},
        whyNot);
}

std::unique_ptr<HttpClient> loadHttpModuleFrom(const QStringList& folders, QString* whyNot)
{
    const QString path = findModule(folders);
    if (path.isEmpty()) {
        if (whyNot)
            *whyNot = QStringLiteral("its download module (%1) is not installed beside it")
                          .arg(QLatin1String(kModuleName));
        return nullptr;
    }
    // Never unloaded: Qt Network keeps threads and objects of its own once it has run.
    QLibrary library(path);
    const auto entry = reinterpret_cast<HttpModuleEntry>(library.resolve(kHttpModuleEntry));
    if (!entry) {
        if (whyNot)
            *whyNot = QStringLiteral("its download module could not be loaded: %1")
                          .arg(library.errorString());
        return nullptr;
    }
    std::unique_ptr<HttpClient> client(entry());
    if (!client && whyNot)
        *whyNot = QStringLiteral("its download module made no client");
    return client;
}

} // namespace tovali
