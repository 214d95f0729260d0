#pragma once

// Stand-ins for the two programs the installer of updates would change or read the machine's
// packages with, for the installer the tests build (it takes them from TOVALI_HELPER_TOOLS):
// apt-get records what it was asked to install, as it found it, and dpkg-query says which
// version of Tovali is installed. The cache folder is the test's own (TOVALI_HELPER_CACHE).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

class InstallerStandins {
public:
    InstallerStandins()
    {
        QDir().mkpath(tools());
        QDir().mkpath(record());
        program(
            QStringLiteral("apt-get"),
            QStringLiteral("#!/bin/sh\n"
                           "printf '%s\\n' \"$@\" > '%1/args'\n"
                           "for last; do :; done\n"
                           "stat -c '%a %u' \"$(dirname \"$last\")\" > '%1/folder'\n"
                           "stat -c '%a %u' \"$last\" > '%1/file'\n"
                           "cat \"$last\" > '%1/package'\n"
                           "echo 'Reading package lists...'\n"
                           "if [ -f '%2/fail' ]; then\n"
                           "  echo 'E: Sub-process /usr/bin/dpkg returned an error code (1)' >&2\n"
                           "  exit 100\n"
                           "fi\n")
                .arg(record(), tools()));
        program(
            QStringLiteral("dpkg-query"),
            QStringLiteral("#!/bin/sh\n"
                           "[ \"$*\" = '-W -f ${Version} tovali' ] || "
                           "{ echo \"dpkg-query: unexpected $*\" >&2; exit 2; }\n"
                           "[ -f '%1/installed' ] || "
                           "{ echo 'dpkg-query: no packages found matching tovali' >&2; exit 1; }\n"
                           "cat '%1/installed'\n")
                .arg(tools()));
        setInstalled(QStringLiteral("0.1.0"));
    }

    QString tools() const { return m_dir.path() + QStringLiteral("/tools"); }
    QString record() const { return m_dir.path() + QStringLiteral("/record"); }
    // Does not exist until the installer makes it.
    QString cache() const { return m_dir.path() + QStringLiteral("/cache"); }

    // The environment the installer is run in.
    void addTo(QProcessEnvironment& env) const
    {
        env.insert(QStringLiteral("TOVALI_HELPER_TOOLS"), tools());
        env.insert(QStringLiteral("TOVALI_HELPER_CACHE"), cache());
    }
    // The version dpkg-query reports; none when empty.
    void setInstalled(const QString& version)
    {
        QFile::remove(tools() + QStringLiteral("/installed"));
        if (!version.isEmpty())
            write(tools() + QStringLiteral("/installed"), version.toUtf8());
    }
    void setAptFails() { write(tools() + QStringLiteral("/fail"), {}); }

    bool aptRan() const { return QFile::exists(record() + QStringLiteral("/args")); }
    QStringList aptArguments() const
    {
        return QString::fromUtf8(read(record() + QStringLiteral("/args")))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // "MODE UID" of the folder and of the file apt-get was given, as it found them.
    QByteArray aptFolder() const { return read(record() + QStringLiteral("/folder")).trimmed(); }
    QByteArray aptFile() const { return read(record() + QStringLiteral("/file")).trimmed(); }
    QByteArray aptPackage() const { return read(record() + QStringLiteral("/package")); }
    // What is left in the cache folder.
    QStringList inCache() const
    {
        return QDir(cache()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                       QDir::NoDotAndDotDot);
    }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
        f.write(bytes);
    }

private:
    void program(const QString& name, const QString& text)
    {
        const QString path = tools() + u'/' + name;
        write(path, text.toUtf8());
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir m_dir;
};
