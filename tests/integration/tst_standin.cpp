// The stand-in app keeps its data folder's process singleton as Chromium does, so the launcher's
// tests meet the same links, sockets and hand-overs as with the real apps: one process holds a
// folder, a second start hands over to it and never runs beside it, and a live holder's lock is
// never removed.
#include "StandinWorld.h"

#include "platform/linux/ProcProcessTable.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace tovali;

namespace {
constexpr int kWait = 15000;

// What a link names, as it stands.
QByteArray linkTarget(const QString& link)
{
    char buf[512];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buf, sizeof buf);
    return n > 0 ? QByteArray(buf, n) : QByteArray();
}

// The pid the folder's lock names, or 0.
qint64 lockHolder(const QString& folder)
{
    return linkTarget(folder + "/SingletonLock").split('-').last().toLongLong();
}

// Stand-ins started on folders, their output kept out of the test's; those still running are
// ended with the test.
class Started {
public:
    ~Started()
    {
        for (const auto& p : m_list) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }
    QProcess* on(const QString& folder, const QStringList& more = {})
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(StandinWorld::standin(), QStringList{"--user-data-dir=" + folder} + more);
        m_list.push_back(std::move(p));
        return m_list.back().get();
    }
    const std::vector<std::unique_ptr<QProcess>>& all() const { return m_list; }

private:
    std::vector<std::unique_ptr<QProcess>> m_list;
};
} // namespace

class TestStandin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void singletonLinks();
    void simultaneousStarts();
    void liveLockKept();
};

void TestStandin::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs the X server of scripts/test.sh");
    QVERIFY(QFileInfo(StandinWorld::standin()).isExecutable());
}

// Lock, cookie and socket links, the socket listening in a private folder, held by the app alone
// (so the process table's rule takes it for the folder's holder); all of it gone at its end.
void TestStandin::singletonLinks()
{
    StandinWorld w;
    Started started;
    const QString folder = w.configHome() + "/Claude-Links";
    QProcess* app = started.on(folder);
    QVERIFY(app->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder + "/SingletonSocket").exists(), kWait);
    QCOMPARE(lockHolder(folder), app->processId());
    const QString socket = QFile::decodeName(linkTarget(folder + "/SingletonSocket"));
    const QString privateFolder = QFileInfo(socket).absolutePath();
    struct stat st;
    QCOMPARE(::lstat(QFile::encodeName(privateFolder).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QVERIFY(QFileInfo(socket).exists() && !QFileInfo(socket).isFile());
    QVERIFY(!linkTarget(folder + "/SingletonCookie").isEmpty());
    QCOMPARE(linkTarget(privateFolder + "/SingletonCookie"),
             linkTarget(folder + "/SingletonCookie"));

    AppSpec described;
    described.id = "app";
    described.byExecutable = false; // by the lock alone
    described.lockDirs = {folder};
    ProcProcessTable table;
    const QList<RunningProcess> found = table.instances({described}).value(0);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first().pid, app->processId());

    app->terminate();
    QVERIFY(app->waitForFinished(kWait));
    for (const char* name : {"/SingletonLock", "/SingletonSocket", "/SingletonCookie"})
        QVERIFY2(!QFileInfo(folder + name).isSymLink(), name);
    QVERIFY(!QFileInfo::exists(privateFolder));
}

// Several starts on one folder at once: one of them holds it and runs; every other one waits for
// its socket, hands over and ends.
void TestStandin::simultaneousStarts()
{
    StandinWorld w;
    const QString folder = w.configHome() + "/Claude-Race";
    QDir().mkpath(folder);
    Started started;
    for (int i = 0; i < 6; ++i)
        started.on(folder, {"--windowless"});
    const auto& starts = started.all();
    const auto finished = [&] {
        return std::count_if(starts.begin(), starts.end(),
                             [](const auto& p) { return p->state() == QProcess::NotRunning; });
    };
    QTRY_COMPARE_WITH_TIMEOUT(finished(), qsizetype(5), 30000);
    for (const auto& p : starts) {
        if (p->state() == QProcess::NotRunning) {
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        } else {
            QCOMPARE(lockHolder(folder), p->processId());
        }
    }
    QCOMPARE(w.logged("start", folder).size(), 1);
}

// A lock naming a live stand-in that holds another folder: a start on the folder waits for a
// socket that never comes and ends, leaving the lock as it was; once that process has ended, the
// lock is stale and the next start takes the folder.
void TestStandin::liveLockKept()
{
    StandinWorld w;
    Started started;
    const QString other = w.configHome() + "/Claude-Other";
    QProcess* holder = started.on(other);
    QVERIFY(holder->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(other + "/SingletonSocket").exists(), kWait);
    const QString folder = w.configHome() + "/Claude-Kept";
    QDir().mkpath(folder);
    const QString lock = StandinWorld::hostName() + "-" + QString::number(holder->processId());
    QVERIFY(QFile::link(lock, folder + "/SingletonLock"));

    qputenv("STANDIN_PATIENCE_MS", "1500");
    QProcess* second = started.on(folder);
    qunsetenv("STANDIN_PATIENCE_MS");
    QVERIFY(second->waitForFinished(kWait));
    QCOMPARE(second->exitCode(), 21);
    QCOMPARE(linkTarget(folder + "/SingletonLock"), lock.toUtf8());
    QVERIFY(w.logged("start", folder).isEmpty());

    holder->kill();
    QVERIFY(holder->waitForFinished(kWait));
    QProcess* third = started.on(folder);
    QVERIFY(third->waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(folder + "/SingletonSocket").exists(), kWait);
    QCOMPARE(lockHolder(folder), third->processId());
    QCOMPARE(w.logged("start", folder).size(), 1);
}

QTEST_GUILESS_MAIN(TestStandin)
#include "tst_standin.moc"
