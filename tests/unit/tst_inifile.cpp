// Tovali's INI reader and writer against QSettings itself: what QSettings wrote reads the same,
// QSettings reads what Tovali writes, and odd files (comments, quotes left open, escapes, groups
// spelt in odd ways) read as QSettings reads them.
#include "core/IniFile.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace tovali;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// The same value as Tovali reads it and as QSettings reads it: QSettings reads every plain
// value as a string, so booleans and numbers are compared as the text they are written as.
bool sameValue(const QVariant& ours, const QVariant& theirs)
{
    if (ours.typeId() == QMetaType::QByteArray || theirs.typeId() == QMetaType::QByteArray)
        return ours.typeId() == theirs.typeId() && ours.toByteArray() == theirs.toByteArray();
    return theirs.typeId() == QMetaType::QString && ours.toString() == theirs.toString();
}

// A key as QSettings' API looks it up: no slash at either end, none doubled.
QString normalized(const QString& key)
{
    QStringList parts = key.split(u'/', Qt::SkipEmptyParts);
    return parts.join(u'/');
}

// Compares what both make of a file; empty when they agree, else what differs.
QString disagreement(const QString& path)
{
    const QByteArray bytes = readAll(path);
    QString why;
    const auto ours = IniFile::parse(bytes, &why);
    // Read by QSettings under a name it has never seen, so it parses the bytes afresh instead of
    // answering from what it keeps of a file it wrote itself.
    static int fresh = 0;
    const QString copy = path + QStringLiteral(".fresh%1").arg(++fresh);
    writeAll(copy, bytes);
    QSettings theirs(copy, QSettings::IniFormat);
    const QStringList theirKeys = theirs.allKeys(); // parses every group
    if (theirs.status() == QSettings::FormatError)
        return ours ? QStringLiteral("read a file QSettings refuses") : QString();
    if (!ours)
        return QStringLiteral("refused a file QSettings reads: ") + why;
    QStringList ourKeys = ours->keys();
    QStringList normalTheirs;
    for (const QString& key : theirKeys) {
        if (!normalTheirs.contains(normalized(key)))
            normalTheirs.append(normalized(key));
    }
    ourKeys.sort();
    normalTheirs.sort();
    if (ourKeys != normalTheirs)
        return QStringLiteral("keys [%1], QSettings [%2]")
            .arg(ourKeys.join(u'|'), normalTheirs.join(u'|'));
    for (const QString& key : theirKeys) {
        // A key with a stray slash, or none at all, cannot be looked up through QSettings.
        if (normalized(key) != key || key.isEmpty())
            continue;
        const QVariant value = theirs.value(key);
        if (const auto mine = ours->value(key)) {
            if (!sameValue(*mine, value))
                return QStringLiteral("%1: %2 against QSettings' %3")
                    .arg(key, mine->toString(), value.toString());
        } else if (value.typeId() == QMetaType::QString ||
                   value.typeId() == QMetaType::QByteArray) {
            // Only the forms Tovali leaves unread may go unread.
            return QStringLiteral("%1 unread, QSettings reads \"%2\"").arg(key, value.toString());
        }
    }
    return {};
}

} // namespace

class TestIniFile : public QObject {
    Q_OBJECT
private slots:
    void bothWays_data();
    void bothWays();
    void oddFiles_data();
    void oddFiles();
    void randomFiles();
    void keptAsItStood();
    void byteOrderMarkPassedOver();
    void removeTakesTheGroup();
};

void TestIniFile::bothWays_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // clang-format off
    QTest::newRow("true") << "shareSessions" << QVariant(true);
    QTest::newRow("false") << "showNameInMenuBar" << QVariant(false);
    QTest::newRow("number") << "count" << QVariant(42);
    QTest::newRow("negative and long") << "big" << QVariant(qlonglong(-9000000000LL));
    QTest::newRow("decimal") << "ratio" << QVariant(0.25);
    QTest::newRow("address") << "debugFeedURL" << QVariant(QString("https://example.org/a?b=c;d,e"));
    QTest::newRow("time in a group") << "Updater/lastCheckTime" << QVariant(QString("2026-12-14T09:00:00.123Z"));
    QTest::newRow("nested groups") << "a/b/c" << QVariant(QString("deep"));
    QTest::newRow("a group called General") << "General/x" << QVariant(QString("not the top"));
    QTest::newRow("quotes and backslashes") << "q" << QVariant(QString("say \"hi\" C:\\dir\\"));
    QTest::newRow("spaces at the ends") << "s" << QVariant(QString("  padded  "));
    QTest::newRow("controls") << "c" << QVariant(QString("line\nbreak\ttab\r\x01\x1b[31m\x7f"));
    QTest::newRow("NUL before a digit") << "nul" << QVariant(QString(QChar(0)) + "5a");
    QTest::newRow("escape before a digit") << "hexy" << QVariant(QString("\x02" "ab9"));
    QTest::newRow("at sign") << "at" << QVariant(QString("@Variant(not really)"));
    QTest::newRow("letters beyond ASCII") << "u" << QVariant(QString::fromUtf8("Zo\xc3\xab \xe2\x80\xa6 \xf0\x9f\x98\x80 \xe2\x80\xae"));
    QTest::newRow("empty") << "e" << QVariant(QString());
    QTest::newRow("text that looks like a number") << "t" << QVariant(QString("007"));
    QTest::newRow("bytes") << "b" << QVariant(QByteArray("\x00\x01\xff(x)", 7));
    QTest::newRow("key with spaces and symbols") << "my key=1;[x]" << QVariant(true);
    QTest::newRow("key beyond ASCII") << QString::fromUtf8("cl\xc3\xa9 \xf0\x9f\x94\x91") << QVariant(1);
    QTest::newRow("upper case key") << "Key" << QVariant(QString("kept apart from key"));
    // clang-format on
}

void TestIniFile::bothWays()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QVariantMap others{{"key", "lower"}, {"Updater/automaticallyChecks", false}};

    // Written by QSettings, read by Tovali.
    const QString theirs = dir.filePath("theirs.conf");
    {
        QSettings s(theirs, QSettings::IniFormat);
        for (auto it = others.begin(); it != others.end(); ++it)
            s.setValue(it.key(), it.value());
        s.setValue(key, value);
        s.sync();
        QCOMPARE(s.status(), QSettings::NoError);
    }
    const auto read = IniFile::parse(readAll(theirs));
    QVERIFY(read);
    QVERIFY2(read->value(key), qPrintable(QString::fromUtf8(readAll(theirs))));
    if (value.typeId() == QMetaType::QByteArray || value.typeId() == QMetaType::QString)
        QCOMPARE(*read->value(key), value);
    else
        QCOMPARE(read->value(key)->toString(), value.toString());
    for (auto it = others.begin(); it != others.end(); ++it)
        QCOMPARE(read->value(it.key())->toString(), it.value().toString());
    const QString differs = disagreement(theirs);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));

    // Written by Tovali, read by QSettings.
    IniFile ours;
    for (auto it = others.begin(); it != others.end(); ++it)
        ours.setValue(it.key(), it.value());
    ours.setValue(key, value);
    const QString mine = dir.filePath("mine.conf");
    writeAll(mine, ours.toBytes());
    QSettings s(mine, QSettings::IniFormat);
    QCOMPARE(s.allKeys().size(), others.size() + 1);
    QCOMPARE(s.status(), QSettings::NoError);
    QVERIFY(sameValue(value, s.value(key)));
    // The same lines QSettings writes for the same keys, though perhaps in another order.
    QVERIFY(IniFile::parse(ours.toBytes()) == IniFile::parse(readAll(theirs)));
}

void TestIniFile::oddFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // clang-format off
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("keys before any group") << QByteArray("a=1\n[g]\nb=2\n");
    QTest::newRow("comments") << QByteArray("; about\n[General]\na=1 ; not part of it\n  ;indented\nb=\"x;y\"\n");
    QTest::newRow("spaces around") << QByteArray("  a  =  two words  \n\tb\t=\t\"  kept  \"  \n");
    QTest::newRow("CRLF") << QByteArray("[General]\r\na=1\r\nb=2\r\n");
    QTest::newRow("backslash carries a line over") << QByteArray("a=one\\\ntwo\nb=three\\\r\nfour\n");
    QTest::newRow("quote left open") << QByteArray("a=\"open\nb=2\n[g]\nc=3\n");
    QTest::newRow("the later of two wins") << QByteArray("a=1\na=2\n[g]\nb=1\n[G]\nb=3\n[g]\nb=2\n");
    QTest::newRow("general in any case") << QByteArray("[gEnErAl]\na=1\n[ General ]\nb=2\n[%General]\nc=3\n");
    QTest::newRow("escaped groups and keys") << QByteArray("[a%20b\\c]\nd%C3%A9=1\n%U00E9%U263A=2\nx\\y=3\n%4=4\n%=5\n%U12=6\n");
    QTest::newRow("escapes in values") << QByteArray("a=\\x41\\102\\u\\q\\\"\\'\\?\\a\nb=\\x\nc=\\x4g\nd=end\\\n");
    QTest::newRow("at forms") << QByteArray("a=@@x\nb=@String(s)\nc=@ByteArray(\\xff)\nd=@Invalid()\ne=@Variant(\\0\\0\\0\\x1\\x1)\nf=@Rect(1 2 3 4)\ng=@nothing\n");
    QTest::newRow("lists stay unread") << QByteArray("a=x, y\nb=\"x, y\"\nc=,\n");
    QTest::newRow("not UTF-8") << QByteArray("a=\xff\xfe\nb\xff=1\nc=\xe2\x82\n");
    QTest::newRow("a line that is no key") << QByteArray("[General]\njust words\n");
    QTest::newRow("a group never closed") << QByteArray("[General\na=1\n");
    QTest::newRow("a group line with more after it") << QByteArray("[g] trailing=1\na=1\n");
    QTest::newRow("empty key and group") << QByteArray("=1\n[]\n=2\nb=3\n");
    // clang-format on
}

void TestIniFile::oddFiles()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath("odd.conf");
    writeAll(path, bytes);
    const QString differs = disagreement(path);
    QVERIFY2(differs.isEmpty(), qPrintable(differs));

    // What Tovali writes back reads the same to both.
    if (const auto read = IniFile::parse(bytes)) {
        const QByteArray again = read->toBytes();
        QVERIFY(IniFile::parse(again) == read);
        writeAll(dir.filePath("again.conf"), again);
        const QString differsAgain = disagreement(dir.filePath("again.conf"));
        QVERIFY2(differsAgain.isEmpty(), qPrintable(differsAgain));
    }
}

void TestIniFile::randomFiles()
{
    // Files made of the characters that matter to the format, each read by both.
    // clang-format off
    static const char* const kPieces[] = {"[", "]", "=", ";", "\"", "\\", ",", "\n", "\r", " ",
        "\t", "a", "b", "%", "U", "4", "1", "x", "@", "G", "\xc3\xa9", "\xff", "General",
        "@String(", ")", "\nk=", "\nv="};
    // clang-format on
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> piece(0, int(std::size(kPieces)) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    QTemporaryDir dir;
    int readByBoth = 0;
    for (int n = 0; n < 1000; ++n) {
        QByteArray bytes;
        for (int i = length(random); i > 0; --i)
            bytes += kPieces[piece(random)];
        // Only one group, so a key spelt in two groups ("a\b" on top and "b" in [a]) cannot
        // meet: QSettings reads such a pair in an order of its own.
        bytes.replace('[', "");
        bytes.prepend(n % 2 ? "[g]\n" : "");
        const QString path = dir.filePath(QStringLiteral("f%1.conf").arg(n));
        writeAll(path, bytes);
        const QString differs = disagreement(path);
        QVERIFY2(differs.isEmpty(), qPrintable(differs + " in " + bytes.toPercentEncoding()));
        readByBoth += IniFile::parse(bytes) ? 1 : 0;
    }
    // Enough of them parse for the comparison to mean something.
    QVERIFY2(readByBoth > 150, qPrintable(QString::number(readByBoth)));
}

void TestIniFile::keptAsItStood()
{
    // Values Tovali does not read are written back as they stood, so QSettings finds them again.
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.conf");
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue("list", QStringList{"a", "b, c"});
        s.setValue("rect", QRect(1, 2, 3, 4));
        s.setValue("when", QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC));
        s.setValue("other/kind", QVariant::fromValue(QSize(5, 6)));
    }
    auto file = IniFile::parse(readAll(path));
    QVERIFY(file);
    for (const char* key : {"list", "rect", "when", "other/kind"})
        QVERIFY2(!file->contains(key), key);
    file->setValue("shareSessions", false);
    writeAll(path, file->toBytes());
    QSettings s(path, QSettings::IniFormat);
    QCOMPARE(s.value("list").toStringList(), (QStringList{"a", "b, c"}));
    QCOMPARE(s.value("rect").toRect(), QRect(1, 2, 3, 4));
    QCOMPARE(s.value("when").toDateTime(), QDateTime(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC));
    QCOMPARE(s.value("other/kind").toSize(), QSize(5, 6));
    QCOMPARE(s.value("shareSessions").toString(), QString("false"));
}

void TestIniFile::byteOrderMarkPassedOver()
{
    // Editors on other systems start a file with one; QSettings of later versions passes it
    // over as well (the one this was written against refuses the file).
    const auto file = IniFile::parse("\xef\xbb\xbf[General]\r\na=1\r\n");
    QVERIFY(file);
    QCOMPARE(file->keys(), QStringList{"a"});
    QCOMPARE(file->toBytes(), QByteArray("[General]\na=1\n"));
}

void TestIniFile::removeTakesTheGroup()
{
    auto file = IniFile::parse("a=1\n[Updater]\nx=1\ny=2\n[Updaters]\nz=3\n");
    QVERIFY(file);
    file->remove("Updater");
    QCOMPARE(file->keys(), (QStringList{"a", "Updaters/z"}));
    file->remove("a");
    QCOMPARE(file->toBytes(), QByteArray("[Updaters]\nz=3\n"));
}

QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
