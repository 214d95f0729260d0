// The installer of updates, run as root the way pkexec runs it, with what Tovali writes on its
// standard input: real packages made with dpkg-deb, good and bad, and input that is cut, padded,
// oversized or comes with arguments. apt-get and dpkg-query are stand-ins (InstallerStandins.h);
// dpkg-deb and dpkg are the machine's own.
#include "InstallerStandins.h"
#include "Packages.h"
#include "SigningKey.h"

#include <QProcess>
#include <QtTest>

#include <sysexits.h>
#include <unistd.h>

namespace {

// A status of -1 stands for a program that did not start, did not end in time or crashed; no row
// expects it, so the status check fails.
struct Run {
    int status = -1;
    QByteArray error;
};

Run runInstaller(const QString& program, const InstallerStandins& standins, const QByteArray& input,
                 const QStringList& args = {})
{
    // Starts empty instead of copying the test's own environment; the installer is handed the two
    // TOVALI_HELPER variables that addTo inserts.
    QProcessEnvironment env;
    standins.addTo(env);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    // Ends the installer's standard input once the bytes are through. Without that end, a reader
    // could not tell a cut update from one still arriving.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), p.readAllStandardError()};
}

} // namespace

// Runs two builds of the installer: one with the tests' key, through a table of good and bad
// updates, and one without a key.
class TestInstallHelper : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void installsOnlyAVerifiedNewerTovali_data();
    void installsOnlyAVerifiedNewerTovali();
    void withoutAKeyInstallsNothing();
};

void TestInstallHelper::initTestCase()
{
    // Skipping here skips the whole class, since QtTest runs no test function after initTestCase
    // has skipped.
    if (::geteuid() != 0)
        QSKIP("the installer runs as root only; run the tests as root, as CI does");
}

// The setup word picks what is changed in an otherwise good update; the error is the line expected
// on standard error, without its newline. Names in braces are filled in during the run, and a
// final * means that just the start has to match.
void TestInstallHelper::installsOnlyAVerifiedNewerTovali_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    // clang-format off
    QTest::newRow("newer, signed")          << "good"        << EX_OK       << "";
    QTest::newRow("left by a killed run")   << "leftover"    << EX_OK       << "";
    QTest::newRow("tampered")               << "tampered"    << EX_DATAERR  << "the package's signature does not match this program's key; nothing was installed";
    QTest::newRow("unsigned")               << "unsigned"    << EX_DATAERR  << "the package's signature does not match this program's key; nothing was installed";
    QTest::newRow("signed by another key")  << "otherkey"    << EX_DATAERR  << "the package's signature does not match this program's key; nothing was installed";
    QTest::newRow("older")                  << "older"       << EX_DATAERR  << "version 0.0.9 is not newer than the installed 0.1.0; nothing was installed";
    QTest::newRow("the same version")       << "same"        << EX_DATAERR  << "version 0.1.0 is not newer than the installed 0.1.0; nothing was installed";
    // In Debian versions a tilde sorts before even the end of the string, so 0.1.0~rc1 is older
    // than 0.1.0 although it is longer.
    QTest::newRow("pre-release of ours")    << "tilde"       << EX_DATAERR  << "version 0.1.0~rc1 is not newer than the installed 0.1.0; nothing was installed";
    QTest::newRow("another package")        << "foreign"     << EX_DATAERR  << "the package is “bash”, not tovali";
    QTest::newRow("another architecture")   << "arch"        << EX_DATAERR  << "the package is for {foreign}, this computer is {machine}";
    QTest::newRow("signed, not a package")  << "garbage"     << EX_DATAERR  << "the package cannot be read: /usr/bin/dpkg-deb ended with 2: *";
    QTest::newRow("tovali not installed")   << "notinstalled" << EX_DATAERR << "tovali is not installed here, so there is nothing to update";
    QTest::newRow("apt-get fails")          << "aptfails"    << EX_UNAVAILABLE << "apt-get ended with 100: E: Sub-process /usr/bin/dpkg returned an error code (1)";
    QTest::newRow("an argument")            << "argument"    << EX_USAGE    << "this installer takes no arguments; it reads the update on standard input";
    // Only the announced number is this large, 512 * 1024 * 1024 + 1; the bytes sent are the small
    // package. The refusal has to come from the number, not from counting what arrives.
    QTest::newRow("over 512 MB")            << "oversize"    << EX_DATAERR  << "the package is 536870913 bytes long, more than the 536870912 this installer takes";
    QTest::newRow("empty")                  << "empty"       << EX_DATAERR  << "the package is empty";
    // The head is 72 bytes, 64 of signature and 8 of length; this input stops after 40, inside the
    // signature.
    QTest::newRow("cut in the head")        << "nohead"      << EX_DATAERR  << "the update ended before the package began";
    QTest::newRow("shorter than announced") << "short"       << EX_DATAERR  << "the update ended after {size} of the {size+1} bytes announced";
    QTest::newRow("longer than announced")  << "long"        << EX_DATAERR  << "the update is longer than the {size} bytes announced";
    QTest::newRow("cache folder a link")    << "cachelink"   << EX_CANTCREAT << "the folder {cache} cannot be opened: Not a directory";
    QTest::newRow("cache folder open to all") << "cacheopen" << EX_CANTCREAT << "the folder {cache} may be changed by others than root";
    // clang-format on
}

// Builds a real package, spoils it as the setup word says, runs the installer and compares its
// status, its message, what apt-get was given and what is left in the cache. A change made before
// signing leaves the signature valid; one made after it does not.
void TestInstallHelper::installsOnlyAVerifiedNewerTovali()
{
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(QString, error);
    InstallerStandins standins;
    const SigningKey key = SigningKey::tests();
    const QString machine = Packages::machine();
    QString name = QStringLiteral("tovali"), version = QStringLiteral("1.2.0"), arch = machine;
    if (setup == u"older")
        version = QStringLiteral("0.0.9");
    else if (setup == u"same")
        version = QStringLiteral("0.1.0");
    else if (setup == u"tilde")
        version = QStringLiteral("0.1.0~rc1");
    else if (setup == u"foreign")
        name = QStringLiteral("bash");
    else if (setup == u"arch")
        arch = Packages::foreign();
    QByteArray package = Packages::build(name, version, arch);
    // An empty result means dpkg-deb failed. Stopping here keeps that from passing as the refusal
    // of an empty package, and the tampered case needs bytes to change.
    QVERIFY(!package.isEmpty());
    if (setup == u"garbage")
        package = "!<arch>\nnot quite a package\n";
    // Signed after the garbage is put in, so that input passes the signature check and fails at
    // dpkg-deb.
    QByteArray signature = key.rawSignature(package);
    if (setup == u"tampered")
        package[package.size() - 3] = char(package[package.size() - 3] ^ 1);
    else if (setup == u"unsigned")
        signature.fill('\0');
    else if (setup == u"otherkey")
        signature = SigningKey().rawSignature(package);
    quint64 length = quint64(package.size());
    QByteArray input = Packages::stream(signature, length, package);
    QStringList args;
    if (setup == u"notinstalled")
        standins.setInstalled({});
    else if (setup == u"aptfails")
        standins.setAptFails();
    else if (setup == u"argument")
        args = QStringList{QStringLiteral("/tmp/tovali.deb")};
    else if (setup == u"oversize")
        input = Packages::stream(signature, 512ull * 1024 * 1024 + 1, package);
    else if (setup == u"empty")
        input = Packages::stream(signature, 0, {});
    else if (setup == u"nohead")
        input = signature.left(40);
    else if (setup == u"short")
        input = Packages::stream(signature, length + 1, package);
    else if (setup == u"long")
        input += "and some more";
    else if (setup == u"leftover") {
        // Success and an empty cache at the end together require the installer to clear away a
        // folder it did not make in this run.
        QDir().mkpath(standins.cache() + QStringLiteral("/install-KILLED"));
        InstallerStandins::write(standins.cache() + QStringLiteral("/install-KILLED/tovali.deb"),
                                 "half a package");
    } else if (setup == u"cachelink") {
        QDir().mkpath(standins.record() + QStringLiteral("/elsewhere"));
        QVERIFY(QFile::link(standins.record() + QStringLiteral("/elsewhere"), standins.cache()));
    } else if (setup == u"cacheopen") {
        QDir().mkpath(standins.cache());
        // Qt's permission flags are hexadecimal digits, not octal: 0x7777 is read, write and
        // execute for owner, user, group and others. Set after mkpath, it is not narrowed by the
        // umask.
        QFile::setPermissions(standins.cache(), QFileDevice::Permissions(0x7777));
    }

    const Run run = runInstaller(QStringLiteral(TOVALI_INSTALL_HELPER_TEST), standins, input, args);
    // Sizes and paths are known only now. With a package of 1000 bytes the short row reads: the
    // update ended after 1000 of the 1001 bytes announced.
    error.replace(QStringLiteral("{machine}"), machine)
        .replace(QStringLiteral("{foreign}"), Packages::foreign())
        .replace(QStringLiteral("{cache}"), standins.cache())
        .replace(QStringLiteral("{size}"), QString::number(length))
        .replace(QStringLiteral("{size+1}"), QString::number(length + 1));
    QCOMPARE(run.status, status);
    // One line that says why, or nothing.
    const QString said = QString::fromUtf8(run.error);
    if (error.isEmpty()) {
        QCOMPARE(said, QString());
    } else {
        QVERIFY2(said.endsWith(u'\n') && said.count(u'\n') == 1, qPrintable(said));
        if (error.endsWith(u'*'))
            QVERIFY2(said.startsWith(error.chopped(1)), qPrintable(said));
        else
            QCOMPARE(said.chopped(1), error);
    }

    if (status == EX_OK) {
        // apt-get was given the root-owned copy that was checked, in a folder only root enters.
        const QStringList given = standins.aptArguments();
        QCOMPARE(given.mid(0, 5),
                 (QStringList{"-o", "DPkg::Lock::Timeout=120", "install", "-y", "--no-remove"}));
        QCOMPARE(given.size(), 6);
        QVERIFY2(given[5].startsWith(standins.cache() + QStringLiteral("/install-")),
                 qPrintable(given[5]));
        QCOMPARE(standins.aptFolder(), QByteArray("700 0"));
        QCOMPARE(standins.aptFile(), QByteArray("600 0"));
        QCOMPARE(standins.aptPackage(), package);
    } else if (setup != u"aptfails") {
        // When apt-get is made to fail it does run, so that case is left out; every other refusal
        // has to come before apt-get starts.
        QVERIFY(!standins.aptRan());
    }
    // Nothing is left behind, whatever happened; a link stays where it was.
    if (setup == u"cachelink")
        QVERIFY(QFileInfo(standins.cache()).isSymLink());
    else
        QCOMPARE(standins.inCache(), QStringList());
}

// Sends an update that the installer with the key would accept, so the missing key is the one
// reason left to refuse it. The refusal must come before the cache folder is even made.
void TestInstallHelper::withoutAKeyInstallsNothing()
{
    InstallerStandins standins;
    const QByteArray package =
        Packages::build(QStringLiteral("tovali"), QStringLiteral("1.2.0"), Packages::machine());
    const SigningKey key = SigningKey::tests();
    const Run run =
        runInstaller(QStringLiteral(TOVALI_INSTALL_HELPER_NOKEY), standins,
                     Packages::stream(key.rawSignature(package), quint64(package.size()), package));
    QCOMPARE(run.status, EX_CONFIG);
    QCOMPARE(
        run.error,
        QByteArray("this installer was built without an update key, so it installs nothing\n"));
    QVERIFY(!standins.aptRan());
    QVERIFY(!QFileInfo::exists(standins.cache()));
}

QTEST_GUILESS_MAIN(TestInstallHelper)
#include "tst_installhelper.moc"
