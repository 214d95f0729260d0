#pragma once

#include "platform/ProcessTable.h"

#include <QHash>
#include <QSet>

namespace tovali {

// The process table read from /proc. A process of the current user is an instance of an app when
// it is no helper and (a) Tovali started it for the app, (b) its executable is the app's program
// or one an instance of the app was seen running, or (c) a data folder's SingletonLock names it.
class ProcProcessTable final : public ProcessTable {
public:
    explicit ProcProcessTable(QString procRoot = QStringLiteral("/proc"));

    QList<QList<RunningProcess>> instances(const QList<AppSpec>& apps) override;
    std::optional<QStringList> arguments(qint64 pid) override;
    bool isAlive(qint64 pid) override;
    bool terminate(qint64 pid) override;
    StartResult start(const StartRequest& request) override;
    void adopt(qint64 pid, const QString& appId) override;

private:
    QString m_procRoot;
    QHash<qint64, QString> m_adopted;            // pid -> app id
    QHash<QString, QSet<QByteArray>> m_seenExes; // app id -> executables its instances ran
};

} // namespace tovali
