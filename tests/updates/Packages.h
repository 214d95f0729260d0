#pragma once

// Tiny real Debian packages for the tests of installing updates, made with dpkg-deb.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace Packages {

// This computer's Debian architecture ("amd64").
inline QString machine()
{
    QProcess p;
    p.start(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    p.waitForFinished();
    return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
}

// An architecture other than this computer's.
inline QString foreign()
{
    return machine() == u"arm64" ? QStringLiteral("amd64") : QStringLiteral("arm64");
}

// A package holding one file, /usr/share/doc/NAME/marker, with the marker's bytes in it. Empty
// when dpkg-deb failed (the reason is printed).
inline QByteArray build(const QString& name, const QString& version, const QString& architecture,
                        const QByteArray& marker = "a package for the tests\n")
{
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/root");
    const QString doc = root + QStringLiteral("/usr/share/doc/") + name;
    QDir().mkpath(root + QStringLiteral("/DEBIAN"));
    QDir().mkpath(doc);
    // dpkg-deb takes no folder another user may not read, whatever the umask.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    for (QString f = doc; f.startsWith(root); f = QFileInfo(f).path())
        QFile::setPermissions(f, open);
    QFile::setPermissions(root + QStringLiteral("/DEBIAN"), open);
    QFile control(root + QStringLiteral("/DEBIAN/control"));
    QFile content(doc + QStringLiteral("/marker"));
    if (!control.open(QIODevice::WriteOnly) || !content.open(QIODevice::WriteOnly))
        return {};
    control.write(QStringLiteral("Package: %1\nVersion: %2\nArchitecture: %3\n"
                                 "Maintainer: The Tovali tests <tests@tovali.example>\n"
                                 "Description: a package for the tests of installing updates\n")
                      .arg(name, version, architecture)
                      .toUtf8());
    content.write(marker);
    control.close();
    content.close();
    const QString deb = dir.path() + QStringLiteral("/package.deb");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("dpkg-deb"),
            {QStringLiteral("--root-owner-group"), QStringLiteral("-Znone"),
             QStringLiteral("--build"), root, deb});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        qWarning() << "dpkg-deb:" << p.readAll();
        return {};
    }
    QFile out(deb);
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

// What Tovali writes to the installer: the signature, the length as 8 bytes big-endian, the
// package.
inline QByteArray stream(const QByteArray& signature, quint64 length, const QByteArray& package)
{
    QByteArray s = signature;
    for (int shift = 56; shift >= 0; shift -= 8)
        s += char((length >> shift) & 0xff);
    return s + package;
}

} // namespace Packages
