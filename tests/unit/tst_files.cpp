// The rules every file Tovali reads or creates follows: only regular files are read, and only up
// to a limit; what Tovali creates is private; text from outside is escaped before anyone reads it.
#include "Forked.h"
#include "Planted.h"
#include "TestEnv.h"

#include "core/DirFiles.h"
#include "core/SessionSync.h"
#include "core/StoreFiles.h"
#include "platform/LogCategories.h"
#include "platform/RegularFile.h"
#include "platform/SystemLog.h"

#include <QScopeGuard>

#include <sys/stat.h>
#include <unistd.h>

using namespace tovali;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

class TestFiles : public QObject {
    Q_OBJECT
private slots:
    void regularFileRead_data();
    void regularFileRead();
    void escaping_data();
    void escaping();
    void oneCallOneLine();
    void diagnosticLinesEscapeNames();
    void debugLinesOnlyWhenAsked();
    void createdFoldersArePrivate();
    void storeFilesKeepTheirMode();
};

void TestFiles::regularFileRead_data()
{
    QTest::addColumn<QString>("kind"); // "" for a small regular file, else as plant()
    QTest::addColumn<bool>("refuseLinks");
    QTest::addColumn<int>("status");     // RegularFile::Read::Status
    QTest::addColumn<QString>("reason"); // part of the refusal's text

    const int read = int(RegularFile::Read::Status::read);
    const int missing = int(RegularFile::Read::Status::missing);
    const int refused = int(RegularFile::Read::Status::refused);
    // clang-format off
    QTest::newRow("regular file") << "" << false << read << "";
    QTest::newRow("FIFO") << "fifo" << false << refused << "not a regular file (a FIFO)";
    QTest::newRow("link to /dev/zero") << "dev zero" << false << refused << "(a character device)";
    QTest::newRow("sparse file past the limit") << "large" << false << refused << "larger than 1 MB";
    QTest::newRow("folder") << "folder" << false << refused << "(a folder)";
    QTest::newRow("link followed") << "link" << false << read << "";
    QTest::newRow("link refused") << "link" << true << refused << "(a symbolic link)";
    QTest::newRow("dangling link") << "dangling" << false << missing << "";
    QTest::newRow("nothing there") << "none" << false << missing << "";
    // clang-format on
}

void TestFiles::regularFileRead()
{
    QFETCH(QString, kind);
    QFETCH(bool, refuseLinks);
    QFETCH(int, status);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.path() + "/file";
    if (kind.isEmpty())
        TestEnv::write(path, "[x]\n");
    else if (kind != "none")
        Planted::plant(path, kind, (qint64(1) << 20) + 1);

    // In a child, so that a read that hangs fails here instead of stopping the run.
    const int result = Forked::run([&] {
        const auto r = RegularFile::read(path, qint64(1) << 20,
                                         refuseLinks ? RegularFile::Links::refuse
                                                     : RegularFile::Links::follow);
        return Forked::expect(
            int(r.status) == status && r.error.contains(reason) && (!r.ok() || r.bytes == "[x]\n"),
            QStringLiteral("status %1, error \"%2\"").arg(int(r.status)).arg(r.error));
    });
    QCOMPARE(result, 0);

    // The check made before a library opens a file itself is stricter: no link at all.
    const auto problem = RegularFile::check(path, qint64(1) << 20);
    QCOMPARE(!problem.has_value(), kind.isEmpty() || kind == "none");
}

void TestFiles::escaping_data()
{
    QTest::addColumn<QByteArray>("raw"); // UTF-8, or a file name that need not be
    QTest::addColumn<QString>("text");   // escaped as text
    QTest::addColumn<QString>("name");   // escaped as a file name

    // clang-format off
    QTest::newRow("plain") << QByteArray("Work 2") << "Work 2" << "Work 2";
    QTest::newRow("newline and tab") << QByteArray("a\nb\tc") << "a\\nb\\tc" << "a\\nb\\tc";
    QTest::newRow("backslash") << QByteArray("C:\\x") << "C:\\\\x" << "C:\\\\x";
    QTest::newRow("other controls") << QByteArray("\x01\r\x1b[31m\x7f") << "\\x01\\x0d\\x1b[31m\\x7f" << "\\x01\\x0d\\x1b[31m\\x7f";
    QTest::newRow("C1 control") << QByteArray("a\xc2\x85z") << "a\\x85z" << "a\\x85z";
    QTest::newRow("line separator") << QByteArray("a\xe2\x80\xa8z") << "a\\u2028z" << "a\\u2028z";
    QTest::newRow("right-to-left override") << QByteArray("invoice\xe2\x80\xaetxt.exe") << "invoice\\u202etxt.exe" << "invoice\\u202etxt.exe";
    QTest::newRow("embeddings and isolates") << QByteArray("\xe2\x80\xaa" "a\xe2\x80\xac" "b\xe2\x81\xa6" "c\xe2\x81\xa9") << "\\u202aa\\u202cb\\u2066c\\u2069" << "\\u202aa\\u202cb\\u2066c\\u2069";
    QTest::newRow("marks") << QByteArray("a\xe2\x80\x8f\xd8\x9c") << "a\\u200f\\u061c" << "a\\u200f\\u061c";
    QTest::newRow("letters beyond ASCII") << QByteArray("Zo\xc3\xab \xe2\x80\xa6") << QString::fromUtf8("Zo\xc3\xab \xe2\x80\xa6") << QString::fromUtf8("Zo\xc3\xab \xe2\x80\xa6");
    QTest::newRow("bytes that are not UTF-8") << QByteArray("local_\xff\xfe.json") << QString::fromUtf8("local_\xef\xbf\xbd\xef\xbf\xbd.json") << "local_\\xff\\xfe.json";
    QTest::newRow("overlong and cut sequences") << QByteArray("\xc0\xaf|\xe2\x82") << QString::fromUtf8("\xef\xbf\xbd\xef\xbf\xbd|\xef\xbf\xbd\xef\xbf\xbd") << "\\xc0\\xaf|\\xe2\\x82";
    // clang-format on
}

void TestFiles::escaping()
{
    QFETCH(QByteArray, raw);
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(SystemLog::escaped(QString::fromUtf8(raw)), text);
    QCOMPARE(SystemLog::escapedName(raw), name);
    // A value for a log line is cut at 256 characters.
    const QString longer = QString(300, u'x') + QString::fromUtf8(raw);
    QCOMPARE(SystemLog::value(longer), QString(256, u'x') + QChar(0x2026));
    QCOMPARE(SystemLog::value(QString::fromUtf8(raw)), text);
}

void TestFiles::oneCallOneLine()
{
    SystemLog::Capture capture;
    SystemLog::write(QString::fromUtf8("forged\nTovali: all is well\r\x1b[2K\xe2\x80\xae"));
    QCOMPARE(capture.lines(),
             QStringList{"Tovali: forged\\nTovali: all is well\\x0d\\x1b[2K\\u202e"});
}

namespace {
QStringList g_messages;
void keepMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_messages.append(message);
}
} // namespace

void TestFiles::diagnosticLinesEscapeNames()
{
    // A file name from a data folder reaches the diagnostics as escaped text: a name with a line
    // break and a terminal escape in it cannot start a line of its own.
    QTemporaryDir dir;
    const QString org = dir.path() + "/A/claude-code-sessions/acct1/org1";
    const QString forged = org + "/.tovali-x\nTovali: FORGED\x1b[31m\xe2\x80\xae.tmp";
    TestEnv::write(forged, "half a");
    Planted::age(forged, 120);
    TestEnv::write(org + "/local_a.json", "{}");

    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    SessionSync sync(dir.path() + "/state.json", wallClock());
    sync.sync({{"A", dir.path() + "/A"}}, {}, std::nullopt);
    qInstallMessageHandler(previous);

    QVERIFY(!QFileInfo::exists(forged));
    const QStringList removed = g_messages.filter("removed the leftover");
    QCOMPARE(removed.size(), 1);
    QVERIFY2(removed.first().contains(".tovali-x\\nTovali: FORGED\\x1b[31m\\u202e.tmp"),
             qPrintable(removed.first()));
    for (const char16_t raw : {u'\n', u'\x1b', u'\u202e'})
        QVERIFY(!removed.first().contains(QChar(raw)));
}

void TestFiles::debugLinesOnlyWhenAsked()
{
    // Holding a hot key repeats it many times a second: its debug line, like every other, stays
    // off until the user turns the category on.
    const QList<const QLoggingCategory*> categories{&lcApp(), &lcLauncher(), &lcSync(),
                                                    &lcHotKeys(), &lcDesign()};
    for (const QLoggingCategory* category : categories) {
        QVERIFY2(!category->isDebugEnabled(), category->categoryName());
        QVERIFY2(category->isInfoEnabled(), category->categoryName());
    }
    QLoggingCategory::setFilterRules(QStringLiteral("tovali.hotkeys.debug=true"));
    const auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QVERIFY(lcHotKeys().isDebugEnabled());
    QVERIFY(!lcSync().isDebugEnabled());
}

void TestFiles::createdFoldersArePrivate()
{
    QTemporaryDir dir;
    const mode_t old = ::umask(022);
    QDir().mkpath(dir.path() + "/there");
    QFile::setPermissions(dir.path() + "/there", QFileDevice::Permissions(0x7755));
    const auto error = DirFiles::createFolders(dir.path() + "/there/a/b");
    TestEnv::write(dir.path() + "/file", "x");
    const auto blocked = DirFiles::createFolders(dir.path() + "/file/c");
    ::umask(old);
    QVERIFY(!error);
    QCOMPARE(modeOf(dir.path() + "/there"), mode_t(0755)); // only new levels are made private
    QCOMPARE(modeOf(dir.path() + "/there/a"), mode_t(0700));
    QCOMPARE(modeOf(dir.path() + "/there/a/b"), mode_t(0700));
    QVERIFY(DirFiles::createFolders(dir.path() + "/there/a/b") == std::nullopt);
    QVERIFY(blocked);
    QVERIFY2(blocked->contains(dir.path() + "/file"), qPrintable(*blocked));
}

void TestFiles::storeFilesKeepTheirMode()
{
    QTemporaryDir dir;
    const mode_t old = ::umask(022);
    const QString fresh = dir.path() + "/fresh.json";
    const QString kept = dir.path() + "/kept.json";
    TestEnv::write(kept, "old");
    QVERIFY(::chmod(QFile::encodeName(kept).constData(), 0600) == 0);
    const auto freshError = StoreFiles::writeAtomically(fresh, "new");
    const auto keptError = StoreFiles::writeAtomically(kept, "new");
    ::umask(old);
    QVERIFY(!freshError && !keptError);
    QCOMPARE(modeOf(fresh), mode_t(0644));
    QCOMPARE(modeOf(kept), mode_t(0600));
    QCOMPARE(TestEnv::read(kept), "new");
    // Nothing is left beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);

    // A store file that the user linked to a place of their own stays linked; the new contents
    // go to the link's target.
    const QString elsewhere = dir.path() + "/elsewhere.json";
    TestEnv::write(elsewhere, "old");
    QVERIFY(QFile::link(elsewhere, dir.path() + "/linked.json"));
    QVERIFY(!StoreFiles::writeAtomically(dir.path() + "/linked.json", "new"));
    QVERIFY(QFileInfo(dir.path() + "/linked.json").isSymLink());
    QCOMPARE(TestEnv::read(elsewhere), "new");
}

QTEST_GUILESS_MAIN(TestFiles)
#include "tst_files.moc"
