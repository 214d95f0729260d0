#pragma once

// A private home with the stand-in app installed as the Claude and ChatGPT apps, and the means
// to look at the processes and windows it makes. Every stand-in process started inside is killed
// when the world ends.
#include "TestEnv.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <csignal>
#include <unistd.h>

class StandinWorld : public TestEnv {
public:
    StandinWorld() { qputenv("STANDIN_LOG", log().toUtf8()); }
    ~StandinWorld()
    {
        for (qint64 pid : ours())
            ::kill(pid_t(pid), SIGKILL);
        qunsetenv("STANDIN_LOG");
    }

    static QString standin() { return qEnvironmentVariable("STANDIN_BINARY"); }
    QString log() const { return root() + "/standin.log"; }
    QStringList logLines() const
    {
        return QString::fromUtf8(read(log())).split('\n', Qt::SkipEmptyParts);
    }

    // Installs a copy of the stand-in as the app; the copy lives in dir (default: bin()).
    QString install(const QString& kind, const QString& extraArgs = {}, QString dir = {}) const
    {
        if (dir.isEmpty())
            dir = bin();
        const QString name = kind == "claude" ? "Claude" : "ChatGPT";
        const QString program = copyStandin(dir + "/" + kind + "-app");
        writeEntry(kind, quoteExec(program) + " --app-name=" + name +
                             (extraArgs.isEmpty() ? "" : " " + extraArgs) + " %U");
        return program;
    }

    // A copy of the stand-in at the path, executable.
    static QString copyStandin(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        if (!QFile::copy(standin(), path))
            qFatal("cannot copy the stand-in");
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        return path;
    }

    // The app's desktop entry with the Exec line as given (already quoted), and more lines.
    void writeEntry(const QString& kind, const QString& exec, const QString& moreLines = {}) const
    {
        const QString name = kind == "claude" ? "Claude" : "ChatGPT";
        const QString id = kind == "claude" ? "com.anthropic.claudefordesktop" : "com.openai.codex";
        write(dataHome() + "/applications/" + id + ".desktop",
              ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" +
               moreLines)
                  .toUtf8());
    }

    static QString hostName()
    {
        char buf[256] = {};
        ::gethostname(buf, sizeof buf - 1);
        return QString::fromLocal8Bit(buf);
    }

    // The words of the stand-in log's lines that begin with the word and end with the folder.
    QList<QStringList> logged(const QString& what, const QString& folder) const
    {
        QList<QStringList> found;
        for (const QString& line : logLines()) {
            if (line.startsWith(what + ' ') && line.endsWith(' ' + folder))
                found.append(line.chopped(folder.size() + 1).split(' ').mid(1));
        }
        return found;
    }

    // Installs the app behind a launcher script that execs the stand-in.
    QString installBehindScript(const QString& kind) const
    {
        const QString program = install(kind);
        const QString script = bin() + "/" + kind + "-launcher.sh";
        write(script, ("#!/bin/sh\nexec '" + program + "' \"$@\"\n").toUtf8());
        QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
        const QString name = kind == "claude" ? "Claude" : "ChatGPT";
        const QString id = kind == "claude" ? "com.anthropic.claudefordesktop" : "com.openai.codex";
        write(dataHome() + "/applications/" + id + ".desktop",
              ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + script +
               " --app-name=" + name + "\n")
                  .toUtf8());
        return script;
    }

    static QString quoteExec(const QString& path)
    {
        QString q = path;
        q.replace("\\", "\\\\\\\\")
            .replace("\"", "\\\\\"")
            .replace("`", "\\\\`")
            .replace("$", "\\\\$");
        return "\"" + q + "\"";
    }

    // Starts a program by hand, as a user would, outside Tovali.
    qint64 startByHand(const QString& program, const QStringList& args) const
    {
        qint64 pid = 0;
        QProcess p;
        p.setProgram(program);
        p.setArguments(args);
        p.startDetached(&pid);
        return pid;
    }

    // Live stand-in processes below this world's root, helpers included: pid -> argv.
    QMap<qint64, QStringList> processes() const
    {
        QMap<qint64, QStringList> found;
        const QStringList entries = QDir("/proc").entryList(QDir::Dirs);
        for (const QString& e : entries) {
            bool ok = false;
            const qint64 pid = e.toLongLong(&ok);
            if (!ok)
                continue;
            const QString exe = QFile::symLinkTarget("/proc/" + e + "/exe");
            if (!exe.startsWith(root()))
                continue;
            QFile stat("/proc/" + e + "/stat");
            if (stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z"))
                continue;
            QFile cmd("/proc/" + e + "/cmdline");
            if (!cmd.open(QIODevice::ReadOnly))
                continue;
            QStringList words;
            for (const QByteArray& w : cmd.readAll().split('\0'))
                words.append(QString::fromUtf8(w));
            if (!words.isEmpty() && words.last().isEmpty())
                words.removeLast();
            found.insert(pid, words);
        }
        return found;
    }
    QList<qint64> ours() const { return processes().keys(); }
    // Helper processes that have taken on their own arguments.
    int helpers() const
    {
        int n = 0;
        for (const QStringList& args : processes())
            n += args.join(' ').contains("--type=") ? 1 : 0;
        return n;
    }
    // Main processes (no helpers) whose arguments name the folder.
    int instancesFor(const QString& folder) const
    {
        int n = 0;
        for (const QStringList& args : processes()) {
            const QString all = args.join(' ');
            if (all.contains("--user-data-dir=" + folder) && !all.contains("--type="))
                ++n;
        }
        return n;
    }

    static QJsonObject localState(const QString& folder)
    {
        return QJsonDocument::fromJson(read(folder + "/Local State")).object();
    }

    // The pid behind the root window's active window, through xprop (a separate X client).
    static qint64 activePid()
    {
        QProcess p;
        p.start("xprop", {"-root", "_NET_ACTIVE_WINDOW"});
        p.waitForFinished();
        const QString id = QString::fromUtf8(p.readAll()).section("window id # ", 1).trimmed();
        if (id.isEmpty() || id == "0x0")
            return 0;
        QProcess q;
        q.start("xprop", {"-id", id, "_NET_WM_PID"});
        q.waitForFinished();
        return QString::fromUtf8(q.readAll()).section("= ", 1).trimmed().toLongLong();
    }
    // The managed windows of the process.
    static QStringList windowIds(qint64 pid)
    {
        QProcess p;
        p.start("xprop", {"-root", "_NET_CLIENT_LIST"});
        p.waitForFinished();
        QStringList ids;
        for (const QString& id :
             QString::fromUtf8(p.readAll()).section("# ", 1).split(", ", Qt::SkipEmptyParts)) {
            QProcess q;
            q.start("xprop", {"-id", id.trimmed(), "_NET_WM_PID"});
            q.waitForFinished();
            if (QString::fromUtf8(q.readAll()).section("= ", 1).trimmed().toLongLong() == pid)
                ids.append(id.trimmed());
        }
        return ids;
    }
    static int windowsOf(qint64 pid) { return int(windowIds(pid).size()); }
};
