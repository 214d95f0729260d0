// The process table's memory of processes it passed over: a process it saw as something else
// must be found once it runs an app's program, whether by an exec under the same pid or by a new
// process under a reused pid.
#include "TestEnv.h"

#include "platform/linux/ProcProcessTable.h"

#include <QProcess>
#include <QStandardPaths>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// A copy of a real program, whose file is the test's own: no process outside the test runs it.
QString copyProgram(const QString& program, const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!QFile::copy(QFileInfo(program).canonicalFilePath(), path))
        qFatal("cannot copy %s", qPrintable(program));
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

// A copy of sleep: a real program that stays.
QString copySleep(const QString& path)
{
    return copyProgram(QStandardPaths::findExecutable("sleep"), path);
}

// A copy of Python, to write processes that hold sockets and files.
QString copyPython(const QString& path)
{
    return copyProgram("/usr/bin/python3", path);
}

// A listening Unix socket of the test's own process.
class ListeningSocket {
public:
    explicit ListeningSocket(const QString& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(),
                    std::min(size_t(encoded.size()), sizeof address.sun_path - 1));
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 1) != 0)
            qFatal("cannot listen on %s", encoded.constData());
    }
    ~ListeningSocket() { ::close(m_fd); }

private:
    int m_fd = -1;
};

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
    void lockHolder_data();
    void lockHolder();
    void listingLimit_data();
    void listingLimit();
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
        // holds a data folder's process singleton was seen running it.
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
        // Another process of the program holds the data folder's process singleton: a socket
        // made listening before it became the program, which the folder's links name.
        const QString socket = env.root() + "/singleton";
        holder.start(copyPython(env.root() + "/opt/other/python"),
                     {"-c",
                      "import os, socket, sys\n"
                      "s = socket.socket(socket.AF_UNIX)\n"
                      "s.bind(sys.argv[1])\n"
                      "s.listen()\n"
                      "os.set_inheritable(s.fileno(), True)\n"
                      "os.execv(sys.argv[2], sys.argv[2:])\n",
                      socket, program, "600"});
        QVERIFY(holder.waitForStarted());
        QTRY_COMPARE(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(holder.processId())),
                     program);
        QVERIFY(QFile::link(socket, lockDir + "/SingletonSocket"));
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
    TestEnv env;
    AppSpec wanted;
    wanted.id = "app";
    // A copy of its own: any other Python process of the user would count as the app otherwise.
    wanted.program = copyPython(env.root() + "/opt/app/app-bin");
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

namespace {

// A process that has a file of the folder open, as a log viewer or a backup would, and listens
// on a socket of its own ("own"). With "dead" it leaves a socket file nobody listens on; with
// "forged" it binds a socket whose path (relative, its folders made for it) holds a line break
// followed by a made-up line of /proc/net/unix, claiming that a socket it has open (not a
// listening one) listens on "forged".
const char* const kHolderScript = R"(
import os, socket, sys
folder, private, mode = sys.argv[1:4]
keep = [open(os.path.join(folder, "Local State"))]
own = socket.socket(socket.AF_UNIX)
own.bind(os.path.join(private, "own"))
own.listen()
keep.append(own)
if mode == "dead":
    dead = socket.socket(socket.AF_UNIX)
    dead.bind(os.path.join(private, "dead"))
    dead.close()
if mode == "forged":
    a, b = socket.socketpair()
    keep += [a, b]
    line = "0000000000000000: 00000002 00000000 00010000 0001 01 %d %s" % (
        os.fstat(a.fileno()).st_ino, os.path.join(private, "forged"))
    os.chdir(private)
    name = "x\n" + line
    os.makedirs(os.path.dirname(name))
    forger = socket.socket(socket.AF_UNIX)
    forger.bind(name)
    keep.append(forger)
print("ready", flush=True)
sys.stdin.readline()
)";

} // namespace

// The process a data folder's lock names is an instance only while it holds the folder's process
// singleton: the listening socket the folder's SingletonSocket points at. A file of the folder
// open proves nothing, and only a holder's executable is learnt.
void TestProcTable::lockHolder_data()
{
    QTest::addColumn<QString>("socket"); // what SingletonSocket points at; "" for no link
    QTest::addColumn<bool>("thisHost");  // the lock names this host
    QTest::addColumn<bool>("holds");
    // clang-format off
    QTest::newRow("its own listening socket") << "own" << true << true;
    QTest::newRow("lock of another host") << "own" << false << false;
    QTest::newRow("no socket link") << "" << true << false;
    QTest::newRow("another process's socket") << "theirs" << true << false;
    QTest::newRow("a socket nobody listens on") << "dead" << true << false;
    QTest::newRow("a line made up inside another socket's path") << "forged" << true << false;
    // clang-format on
}

void TestProcTable::lockHolder()
{
    QFETCH(QString, socket);
    QFETCH(bool, thisHost);
    QFETCH(bool, holds);
    TestEnv env;
    // A socket's path shows whole in /proc/net/unix up to 107 bytes; the made-up line needs a
    // short folder to fit.
    QTemporaryDir sockets(QDir::tempPath() + "/pt-XXXXXX");
    QVERIFY(sockets.isValid());
    const QString folder = env.configHome() + "/Claude-Work";
    TestEnv::write(folder + "/Local State", "{}");
    const QString holder = copyPython(env.root() + "/opt/other/holder");
    AppSpec wanted;
    wanted.id = "app";
    wanted.program = copySleep(env.root() + "/opt/app/app-bin");
    wanted.lockDirs = {folder};
    // First only by the lock: nothing is learnt, as for an app run by a shared runtime.
    wanted.byExecutable = false;

    QProcess process;
    process.start(holder, {"-c", kHolderScript, folder, sockets.path(), socket});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY(process.canReadLine() || process.waitForReadyRead(100));
    QCOMPARE(process.readLine(), "ready\n");
    const qint64 pid = process.processId();
    const ListeningSocket theirs(sockets.path() + "/theirs");
    QVERIFY(QFile::link((thisHost ? hostName() : QByteArray("elsewhere")) + '-' +
                            QByteArray::number(pid),
                        folder + "/SingletonLock"));
    const QString link = folder + "/SingletonSocket";
    if (!socket.isEmpty())
        QVERIFY(QFile::link(sockets.path() + "/" + socket, link));
    if (socket == "forged") {
        // The made-up line is there, as a line of its own.
        QFile listing("/proc/net/unix");
        QVERIFY(listing.open(QIODevice::ReadOnly));
        QVERIFY(listing.readAll().contains(' ' + QFile::encodeName(sockets.path()) + "/forged\n"));
    }

    ProcProcessTable table;
    QList<RunningProcess> found = table.instances({wanted}).value(0);
    QCOMPARE(pids({found}).contains(pid), holds);
    if (holds) {
        QCOMPARE(found.first().lockedDataDir, folder);
        // A link pointed elsewhere proves nothing from the next scan on, and again once it points
        // back.
        QVERIFY(QFile::remove(link) && QFile::link(sockets.path() + "/theirs", link));
        QVERIFY(pids(table.instances({wanted})).isEmpty());
        QVERIFY(QFile::remove(link) && QFile::link(sockets.path() + "/own", link));
        QCOMPARE(pids(table.instances({wanted})), QList<qint64>{pid});
    }

    // Now by executable too: another process of the holder's program is an instance only when
    // the holder's executable was learnt, which it is only from a proven holder.
    wanted.byExecutable = true;
    ProcProcessTable learning;
    QCOMPARE(pids(learning.instances({wanted})).contains(pid), holds);
    QProcess other;
    other.start(holder, {"-c", "import sys; sys.stdin.readline()"});
    QVERIFY(other.waitForStarted());
    QCOMPARE(pids(learning.instances({wanted})).contains(other.processId()), holds);

    process.kill();
    other.kill();
    process.waitForFinished();
    other.waitForFinished();
}

// /proc/net/unix can be long: it is read only up to a limit, and a proof, once made, stands
// without reading it again while the process keeps the socket and the links stay.
void TestProcTable::listingLimit_data()
{
    QTest::addColumn<int>("before"); // bytes of other sockets' lines before the folder's
    QTest::addColumn<bool>("holds");
    // clang-format off
    QTest::newRow("a usual list") << 200000 << true;
    QTest::newRow("longer than is read") << (17 << 20) << false;
    // clang-format on
}

void TestProcTable::listingLimit()
{
    QFETCH(int, before);
    QFETCH(bool, holds);
    TestEnv env;
    const QString proc = env.root() + "/proc";
    putProcess(proc, "4242", copySleep(env.root() + "/opt/other/holder"));
    QVERIFY(QDir().mkpath(proc + "/4242/fd"));
    QVERIFY(QFile::link("socket:[777]", proc + "/4242/fd/5"));
    const QString folder = env.configHome() + "/Claude-Work";
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QFile::link(hostName() + "-4242", folder + "/SingletonLock"));
    const QString link = folder + "/SingletonSocket";
    QVERIFY(QFile::link("/run/x/SingletonSocket", link));
    QByteArray listing = "Num       RefCount Protocol Flags    Type St Inode Path\n";
    const QByteArray other = "0000000000000000: 00000002 00000000 00000000 0001 03  1234\n";
    listing.reserve(before + 200);
    while (listing.size() < before)
        listing += other;
    listing += "0000000000000000: 00000002 00000000 00010000 0001 01 777 /run/x/SingletonSocket\n";
    TestEnv::write(proc + "/net/unix", listing);

    AppSpec wanted;
    wanted.id = "app";
    wanted.program = copySleep(env.root() + "/opt/app/app-bin");
    wanted.byExecutable = false;
    wanted.lockDirs = {folder};
    ProcProcessTable table(proc);
    QCOMPARE(pids(table.instances({wanted})), holds ? QList<qint64>{4242} : QList<qint64>{});
    if (!holds)
        return;
    QVERIFY(QFile::remove(proc + "/net/unix"));
    QCOMPARE(pids(table.instances({wanted})), QList<qint64>{4242});
    QVERIFY(QFile::remove(link) && QFile::link("/run/y/SingletonSocket", link));
    QVERIFY(pids(table.instances({wanted})).isEmpty());
}

QTEST_GUILESS_MAIN(TestProcTable)
#include "tst_proctable.moc"
