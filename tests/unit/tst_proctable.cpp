// The process table's memory of processes it passed over: a process it saw as something else
// must be found once it runs an app's program, whether by an exec under the same pid or by a new
// process under a reused pid.
#include "TestEnv.h"

#include "platform/linux/ProcProcessTable.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovali;

namespace {

QList<qint64> pids(const QList<QList<RunningProcess>>& found)
{
    QList<qint64> list;
    for (const auto& app : found) {
        for (const RunningProcess& p : app)
            list.append(p.pid);
    }
    return list;
}

QByteArray hostName()
{
    char buf[256] = {};
    ::gethostname(buf, sizeof buf - 1);
    return QByteArray(buf);
}

// A copy of sleep: a real program that stays, and whose file is the test's own.
QString copySleep(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::copy(QStandardPaths::findExecutable("sleep"), path))
        qFatal("cannot copy sleep");
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

// One made-up process in a made-up /proc: its entry is made whole beside the old one and then
// put in its place, as a new process under a reused pid gets an entry of its own.
void putProcess(const QString& proc, const QString& pid, const QString& exe)
{
    const QString fresh = proc + "/.fresh";
    QDir(fresh).removeRecursively();
    QDir().mkpath(fresh);
    QVERIFY(QFile::link(exe, fresh + "/exe"));
    TestEnv::write(fresh + "/stat",
                   (pid + " (" + QFileInfo(exe).fileName() + ") S 1 1 1 0").toUtf8());
    TestEnv::write(fresh + "/cmdline", exe.toUtf8() + '\0');
    QDir(proc + '/' + pid).removeRecursively();
    QVERIFY(QDir().rename(fresh, proc + '/' + pid));
}

} // namespace

class TestProcTable : public QObject {
    Q_OBJECT
private slots:
    void execAfterSeen_data();
    void execAfterSeen();
    void reusedPid_data();
    void reusedPid();
    void endsAndStarts();
    void threadIsNoInstance();
};

void TestProcTable::execAfterSeen_data()
{
    QTest::addColumn<bool>("throughLink"); // it runs the program through a link elsewhere
    QTest::addColumn<bool>("learnt"); // the program is learnt from a lock holder after the exec
    // clang-format off
    QTest::newRow("into the app's program") << false << false;
    QTest::newRow("into the app's program through a link") << true << false;
    QTest::newRow("into a program learnt after the exec") << false << true;
    // clang-format on
}

void TestProcTable::execAfterSeen()
{
    QFETCH(bool, throughLink);
    QFETCH(bool, learnt);
    TestEnv env;
    const QString program = copySleep(env.root() + "/opt/app/app-bin");
    QString target = program;
    if (throughLink) {
        target = env.bin() + "/app-link";
        QVERIFY(QFile::link(program, target));
    }
    AppSpec wanted;
    wanted.id = "app";
    const QString lockDir = env.configHome() + "/Claude-Lock";
    if (learnt) {
        // The app's own program is another file; this one is known only once an instance that
        // holds a data folder was seen running it.
        wanted.program = copySleep(env.root() + "/opt/app/launcher");
        wanted.lockDirs = {lockDir};
        QDir().mkpath(lockDir);
    } else {
        wanted.program = program;
    }

    // A shell that waits to be told, then becomes the program under its own pid.
    const QString fifo = env.root() + "/go";
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess shell;
    shell.start("/bin/sh", {"-c", "read line < \"$0\"; exec \"$1\" 600", fifo, target});
    QVERIFY(shell.waitForStarted());
    const qint64 pid = shell.processId();

    ProcProcessTable table;
    QVERIFY(!pids(table.instances({wanted})).contains(pid));
    QVERIFY(!pids(table.instances({wanted})).contains(pid)); // now passed over as known
    {
        QFile go(fifo);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.write("go\n");
    }
    QTRY_COMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)), program);

    QProcess holder;
    if (learnt) {
        QVERIFY(!pids(table.instances({wanted})).contains(pid)); // its program is nobody's yet
        // Another process of the program holds the data folder: its output goes there, and the
        // folder's lock names it.
        holder.setStandardOutputFile(lockDir + "/log");
        holder.start(program, {"600"});
        QVERIFY(holder.waitForStarted());
        QVERIFY(QFile::link(hostName() + '-' + QByteArray::number(holder.processId()),
                            lockDir + "/SingletonLock"));
        QTRY_VERIFY(pids(table.instances({wanted})).contains(holder.processId()));
    }
    QTRY_VERIFY(pids(table.instances({wanted})).contains(pid));

    shell.kill();
    holder.kill();
    shell.waitForFinished();
    holder.waitForFinished();
}

void TestProcTable::reusedPid_data()
{
    QTest::addColumn<bool>("wasApp"); // the pid's first process ran the app's program
    QTest::addColumn<bool>("isApp");  // the process that reuses it does
    // clang-format off
    QTest::newRow("another program, then the app") << false << true;
    QTest::newRow("the app, then another program") << true << false;
    // clang-format on
}

void TestProcTable::reusedPid()
{
    QFETCH(bool, wasApp);
    QFETCH(bool, isApp);
    TestEnv env;
    const QString program = copySleep(env.root() + "/opt/app/app-bin");
    const QString other = copySleep(env.root() + "/usr/bin/editor");
    AppSpec wanted;
    wanted.id = "app";
    wanted.program = program;
    // The reuse happens in a made-up /proc: a real one reuses a pid only after every other.
    const QString proc = env.root() + "/proc";
    putProcess(proc, "4242", wasApp ? program : other);
    ProcProcessTable table(proc);
    QCOMPARE(pids(table.instances({wanted})).contains(4242), wasApp);
    QCOMPARE(pids(table.instances({wanted})).contains(4242), wasApp);
    putProcess(proc, "4242", isApp ? program : other);
    QCOMPARE(pids(table.instances({wanted})).contains(4242), isApp);
    // A pid that is gone is listed no more.
    QDir(proc + "/4242").removeRecursively();
    QVERIFY(pids(table.instances({wanted})).isEmpty());
}

// Scans with no process made in between look only at what may be instances: one that ended is
// listed no more, and one started after is found.
void TestProcTable::endsAndStarts()
{
    TestEnv env;
    AppSpec wanted;
    wanted.id = "app";
    wanted.program = copySleep(env.root() + "/opt/app/app-bin");
    QProcess first;
    first.start(wanted.program, {"600"});
    QVERIFY(first.waitForStarted());
    ProcProcessTable table;
    QTRY_COMPARE(pids(table.instances({wanted})), QList<qint64>{first.processId()});
    QCOMPARE(pids(table.instances({wanted})), QList<qint64>{first.processId()});
    ::kill(pid_t(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished());
    QVERIFY(pids(table.instances({wanted})).isEmpty());
    QVERIFY(pids(table.instances({wanted})).isEmpty());
    QProcess second;
    second.start(wanted.program, {"600"});
    QVERIFY(second.waitForStarted());
    QTRY_COMPARE(pids(table.instances({wanted})), QList<qint64>{second.processId()});
    second.kill();
    second.waitForFinished();
}

// A thread an instance starts has a pid of its own that /proc shows by number: it is never
// another instance.
void TestProcTable::threadIsNoInstance()
{
    AppSpec wanted;
    wanted.id = "app";
    wanted.program = QFileInfo("/usr/bin/python3").canonicalFilePath();
    QVERIFY(!wanted.program.isEmpty());
    QProcess app;
    app.start(wanted.program,
              {"-c", "import sys, threading, time\n"
                     "sys.stdin.readline()\n"
                     "t = threading.Thread(target=time.sleep, args=(600,), daemon=True)\n"
                     "t.start()\n"
                     "print(t.native_id, flush=True)\n"
                     "time.sleep(600)\n"});
    QVERIFY(app.waitForStarted());
    ProcProcessTable table;
    QTRY_COMPARE(pids(table.instances({wanted})), QList<qint64>{app.processId()});
    QCOMPARE(pids(table.instances({wanted})), QList<qint64>{app.processId()});
    app.write("go\n");
    QTRY_VERIFY(app.canReadLine() || app.waitForReadyRead(100));
    const qint64 thread = app.readLine().trimmed().toLongLong();
    QVERIFY(thread > 0 && thread != app.processId());
    QCOMPARE(pids(table.instances({wanted})), QList<qint64>{app.processId()});
    QCOMPARE(pids(table.instances({wanted})), QList<qint64>{app.processId()});
    app.kill();
    app.waitForFinished();
}

QTEST_GUILESS_MAIN(TestProcTable)
#include "tst_proctable.moc"
