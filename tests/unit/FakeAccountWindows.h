#pragma once

// The accounts' windows as a list of what was asked of them, with running instances, the front
// one, the busy flag and the last error set by the test.
#include "core/AccountWindows.h"

#include <QSet>
#include <QStringList>

class FakeAccountWindows final : public tovali::AccountWindows {
public:
    QSet<QString> running; // account names
    QString front;
    bool isBusy = false;
    std::optional<QString> error;
    // When set, opening fails with this message.
    std::optional<QString> openFails;
    // What was asked, in order: "open Work", "quit Work", "openAll A+B",
    // "quitAll Claude reopen A+B" ("-" for none), "refresh".
    QStringList log;

    bool isRunning(const tovali::Profile& p) const override { return running.contains(p.name); }
    bool isFront(const tovali::Profile& p) const override { return front == p.name; }
    bool busy() const override { return isBusy; }
    std::optional<QString> lastError() const override { return error; }
    void setLastError(const QString& e) override { error = e; }
    void refresh() override { log.append("refresh"); }
    void open(const tovali::Profile& p) override
    {
        log.append("open " + p.name);
        error = openFails;
    }
    void quit(const tovali::Profile& p) override { log.append("quit " + p.name); }
    void openAll(const QList<tovali::Profile>& profiles) override
    {
        log.append("openAll " + names(profiles));
    }
    void quitAll(tovali::AppKind kind, const QList<tovali::Profile>& reopen,
                 std::function<void()> between) override
    {
        log.append("quitAll " + tovali::displayName(kind) + " reopen " + names(reopen));
        if (between)
            between();
    }

    static QString names(const QList<tovali::Profile>& profiles)
    {
        QStringList out;
        for (const tovali::Profile& p : profiles)
            out.append(p.name);
        return out.isEmpty() ? "-" : out.join('+');
    }
};
