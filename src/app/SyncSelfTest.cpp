/*
 * Runs SessionSync on a throwaway tree of three account folders and prints a PASS or FAIL line for
 * each expectation. The first pass treats C as running, then one session is deleted from B, and
 * the second pass runs with nothing marked as running. The checks depend on that order, since each
 * pass builds on the files and sync state left by the one before. Without a temporary folder the
 * test returns false before it prints any check, and the reason goes to the system log.
 */
#include "app/Debug.h"

#include "core/SessionSync.h"
#include "platform/Clock.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/SystemLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>
#include <optional>

namespace tovali::Debug {

namespace {

// The folder the fixture goes below. When TMPDIR names something that is not a folder, Qt's
// temporary path is empty, and the fixture would land at the root of the file system: /tmp
// stands in then. Absent when there is no temporary folder at all.
std::optional<QString> temporaryFolder()
{
    const QString temp = QDir::tempPath();
    if (!temp.isEmpty() && QFileInfo(temp).isDir())
        return temp;
    const QString fallback = QStringLiteral("/tmp");
    const QString given = qEnvironmentVariable("TMPDIR");
    if (!QFileInfo(fallback).isDir()) {
        SystemLog::write(QStringLiteral("the sync self-test needs a temporary folder, and "
                                        "neither TMPDIR (\"%1\") nor /tmp names one")
                             .arg(SystemLog::value(given)));
        return std::nullopt;
    }
    SystemLog::write(QStringLiteral("TMPDIR names %1, which is not a folder; the sync self-test "
                                    "uses /tmp")
                         .arg(SystemLog::value(given)));
    return fallback;
}

} // namespace

bool selfTestSync()
{
    const std::optional<QString> temp = temporaryFolder();
    if (!temp)
        return false;
    // A fresh UUID gives each run its own root, so leftovers of an interrupted run cannot affect
    // the checks.
    const QString root = *temp + QStringLiteral("/tovali-selftest-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString a = root + QStringLiteral("/A");
    const QString b = root + QStringLiteral("/B");
    const QString c = root + QStringLiteral("/C");
    const auto session = [](const QString& folder, const QString& path) {
        return folder + QStringLiteral("/claude-code-sessions/") + path;
    };
    const auto writeFixture = [&](const QString& folder, const QString& path, const char* text,
                                  int ageSeconds) {
        // The current time in milliseconds, times the file-time units in one millisecond.
        const SessionFiles::FileTime now =
            QDateTime::currentMSecsSinceEpoch() * (SessionFiles::kSecond / 1000);
        // Failures show up as failed checks.
        SessionFiles::writeWithTime(session(folder, path), QByteArray(text),
                                    now - ageSeconds * SessionFiles::kSecond)
            .ignore();
    };
    // Absent when the file cannot be opened, which the checks read as "not there"; an empty file
    // would give an empty string instead.
    const auto readText = [&](const QString& folder,
                              const QString& path) -> std::optional<QString> {
        QFile file(session(folder, path));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll());
    };
    bool allPassed = true;
    // Records a failure without stopping, so one run reports every check.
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
    // B's copy of the first session is 540 seconds newer than A's (600 - 60). The second session
    // and the tasks file exist only in A, and C starts with no files.
    writeFixture(a, one, "A-one-old", 600);
    writeFixture(b, one, "B-one-new", 60);
    writeFixture(a, two, "A-two", 300);
    writeFixture(a, tasks, "tasks", 300);

    const std::unique_ptr<Clock> clock = createClock();
    // The state file lies in the root beside the folders, so the clean-up at the end removes it
    // too.
    SessionSync sync(root + QStringLiteral("/state.json"), *clock);
    const QList<SessionSync::Folder> folders{
        {QStringLiteral("A"), a}, {QStringLiteral("B"), b}, {QStringLiteral("C"), c}};
    sync.sync(folders, {QStringLiteral("C")}, std::nullopt);
    check(readText(a, one) == QStringLiteral("B-one-new"),
          "newer copy wins (A gets B's newer session)");
    check(readText(b, two) == QStringLiteral("A-two"), "missing session copied (B gets A's)");
    check(!readText(c, one) && !readText(c, two), "running folder untouched");
    check(!readText(b, tasks), "scheduled tasks never copied");

    // Both B and C now lack the second session, but for different reasons: B had it and lost it, C
    // never received it. The same sync object runs again and must leave B without it while giving
    // it to C.
    QFile::remove(session(b, two));
    sync.sync(folders, {}, std::nullopt);
    check(!readText(b, two), "deleted session not copied back");
    check(readText(a, two) == QStringLiteral("A-two"), "deletion does not remove it elsewhere");
    check(readText(c, one) == QStringLiteral("B-one-new") &&
              readText(c, two) == QStringLiteral("A-two"),
          "folder that was running gets sessions later");
    // Counts sessions, not copies: five session files should remain (the first in A, B and C, the
    // second in A and C), yet the expected count is 2.
    check(sync.sessionCount() == 2, "session count");

    // Runs whether or not the checks passed, and its own result does not affect the one returned.
    QDir(root).removeRecursively();
    return allPassed;
}

} // namespace tovali::Debug
