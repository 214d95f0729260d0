#pragma once

#include "core/Paths.h"
#include "platform/Clock.h"
#include "platform/linux/DesktopEntryLocator.h"
#include "platform/linux/LinuxPlatform.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// The program's own clock, for models that date what they do by the time of day.
inline const tovali::Clock& wallClock()
{
    static const std::unique_ptr<tovali::Clock> clock = tovali::createClock();
    return *clock;
}

// A private home for one test: HOME, the XDG folders and PATH point into a fresh temporary folder,
// so no test ever reads or writes the real user's files.
class TestEnv {
public:
    TestEnv()
    {
        QVERIFY(m_dir.isValid());
        m_home = m_dir.path() + QStringLiteral("/home");
        QDir().mkpath(configHome());
        QDir().mkpath(dataHome() + QStringLiteral("/applications"));
        QDir().mkpath(systemData() + QStringLiteral("/applications"));
        QDir().mkpath(bin());
        qputenv("HOME", m_home.toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        qputenv("XDG_DATA_DIRS", systemData().toUtf8());
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", (bin() + u':' + QString::fromLocal8Bit(m_oldPath)).toUtf8());
        tovali::Paths::resetForTesting();
    }
    ~TestEnv()
    {
        qputenv("PATH", m_oldPath);
        tovali::Paths::resetForTesting();
    }

    // The desktop's own app lookup, reading the folders this environment sets.
    static const tovali::AppLocator& apps()
    {
        static const tovali::DesktopEntryLocator locator;
        return locator;
    }

    QString root() const { return m_dir.path(); }
    QString home() const { return m_home; }
    QString configHome() const { return m_home + QStringLiteral("/.config"); }
    QString dataHome() const { return m_home + QStringLiteral("/.local/share"); }
    QString systemData() const { return m_dir.path() + QStringLiteral("/usr/share"); }
    QString bin() const { return m_dir.path() + QStringLiteral("/bin"); }

    // Writes a file, creating its folders.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
        f.write(bytes);
    }
    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // An executable script in the test's bin folder (on PATH).
    QString makeProgram(const QString& name) const
    {
        const QString path = bin() + u'/' + name;
        write(path, "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner | QFile::ExeGroup |
                                        QFile::ExeOther);
        return path;
    }

private:
    QTemporaryDir m_dir;
    QString m_home;
    QByteArray m_oldPath;
};
