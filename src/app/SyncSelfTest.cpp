#include "app/Debug.h"

#include "core/SessionSync.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <cstdio>

namespace tovali::Debug {

bool selfTestSync()
{
    const QString root = QDir::tempPath() + QStringLiteral("/tovali-selftest-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString a = root + QStringLiteral("/A");
    const QString b = root + QStringLiteral("/B");
    const QString c = root + QStringLiteral("/C");
    const auto session = [](const QString& folder, const QString& path) {
        return folder + QStringLiteral("/claude-code-sessions/") + path;
    };
    const auto writeFixture = [&](const QString& folder, const QString& path, const char* text,
                                  int ageSeconds) {
        const SessionFiles::FileTime now =
            QDateTime::currentMSecsSinceEpoch() * (SessionFiles::kSecond / 1000);
        // Failures show up as failed checks.
        SessionFiles::writeWithTime(session(folder, path), QByteArray(text),
                                    now - ageSeconds * SessionFiles::kSecond);
    };
    const auto readText = [&](const QString& folder,
                              const QString& path) -> std::optional<QString> {
        QFile file(session(folder, path));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    };
    bool allPassed = true;
    const auto check = [&](bool passed, const char* label) {
        std::printf("%s  %s\n", passed ? "PASS" : "FAIL", label);
        std::fflush(stdout);
        allPassed = allPassed && passed;
    };

    for (const QString& folder : {a, b, c})
        QDir().mkpath(folder);
    const QString one = QStringLiteral("acct1/org1/local_one.json");
    const QString two = QStringLiteral("acct1/org1/local_two.json");
    const QString tasks = QStringLiteral("acct1/org1/scheduled-tasks.json");
    writeFixture(a, one, "A-one-old", 600);
    writeFixture(b, one, "B-one-new", 60);
    writeFixture(a, two, "A-two", 300);
    writeFixture(a, tasks, "tasks", 300);

    SessionSync sync(root + QStringLiteral("/state.json"));
    const QList<SessionSync::Folder> folders{
        {QStringLiteral("A"), a}, {QStringLiteral("B"), b}, {QStringLiteral("C"), c}};
    sync.sync(folders, {QStringLiteral("C")}, std::nullopt);
    check(readText(a, one) == QStringLiteral("B-one-new"),
          "newer copy wins (A gets B's newer session)");
    check(readText(b, two) == QStringLiteral("A-two"), "missing session copied (B gets A's)");
    check(!readText(c, one) && !readText(c, two), "running folder untouched");
    check(!readText(b, tasks), "scheduled tasks never copied");

    QFile::remove(session(b, two));
    sync.sync(folders, {}, std::nullopt);
    check(!readText(b, two), "deleted session not copied back");
    check(readText(a, two) == QStringLiteral("A-two"), "deletion does not remove it elsewhere");
    check(readText(c, one) == QStringLiteral("B-one-new") &&
              readText(c, two) == QStringLiteral("A-two"),
          "folder that was running gets sessions later");
    check(sync.sessionCount() == 2, "session count");

    QDir(root).removeRecursively();
    return allPassed;
}

} // namespace tovali::Debug
