#pragma once

// Things a careless or hostile user can put where Tovali expects a plain file.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

namespace Planted {

// Puts at path: "fifo"; "dev zero" (a link to /dev/zero); "large" (a sparse regular file of
// size bytes, made in no time); "folder"; "link" (to a small regular file beside it, path +
// ".target"); "dangling" (a link to nothing); "garbage" (a few bytes that are no file format).
inline void plant(const QString& path, const QString& kind, qint64 size = 0)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == "dev zero") {
        QVERIFY(QFile::link("/dev/zero", path));
    } else if (kind == "large" || kind == "garbage") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (kind == "garbage")
            f.write("\x00\xff{[garbage", 11);
        else
            QVERIFY(f.resize(size));
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "link") {
        QFile target(path + ".target");
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("[x]\n");
        QVERIFY(QFile::link(path + ".target", path));
    } else if (kind == "dangling") {
        QVERIFY(QFile::link(path + ".nowhere", path));
    } else {
        QFAIL(qPrintable("unknown kind " + kind));
    }
}

// The type bits of what is at path (not following a link), 0 when nothing is.
inline mode_t typeAt(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// Makes a file look as if it was last written that many seconds ago.
inline void age(const QString& path, int seconds)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                          QFileDevice::FileModificationTime));
}

} // namespace Planted
