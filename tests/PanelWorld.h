#pragma once

// The panel over real models on a private home: a profile store and settings on real files, a
// launcher on the fake process table and clock (so instances run and quit on command), and
// session sharing over temporary folders.
#include "TestEnv.h"
#include "unit/FakePlatform.h"

#include "core/IniDefaults.h"
#include "core/PanelState.h"
#include "core/ProfileStore.h"
#include "core/SessionSync.h"
#include "core/Settings.h"
#include "launcher/Launcher.h"
#include "panel/PanelView.h"

#include <memory>

// The wall time the panel dates its relative times by, set by the test; waits go to the fake
// clock the launcher runs on.
class PanelClock final : public tovali::Clock {
public:
    explicit PanelClock(FakeClock& inner) : m_inner(inner) {}
    QDateTime wall = QDateTime::currentDateTimeUtc();
    qint64 nowMs() const override { return m_inner.nowMs(); }
    QDateTime wallTime() const override { return wall; }
    void after(qint64 ms, QObject* context, std::function<void()> f) override
    {
        m_inner.after(ms, context, std::move(f));
    }

private:
    FakeClock& m_inner;
};

struct PanelWorld {
    static inline const QString kClaude = "com.anthropic.claudefordesktop.desktop";
    static inline const QString kChatGPT = "com.openai.codex.desktop";

    TestEnv env;
    FakeClock clock;
    FakeProcessTable processes;
    FakeWatcher watcher;
    FakeWindows windows;
    std::unique_ptr<tovali::IniDefaults> defaults;
    std::unique_ptr<tovali::Settings> settings;
    std::unique_ptr<tovali::Launcher> launcher;
    std::unique_ptr<tovali::ProfileStore> store;
    std::unique_ptr<tovali::SessionSync> sessions;
    tovali::PanelState ui;
    PanelClock wall{clock};
    // What the view's last alert said (title, message, buttons...), and the button it answers
    // with (0 the first).
    QStringList asked;
    int answer = 0;
    int closes = 0;
    int syncs = 0;
    tovali::Updates* updates = nullptr;
    tovali::LoginItem* loginItem = nullptr;
    tovali::FileManager* files = nullptr;
    std::unique_ptr<tovali::PanelView> view;

    // Installs the given apps as desktop entries of a program on PATH.
    explicit PanelWorld(QList<tovali::AppKind> installed = tovali::allAppKinds())
    {
        processes.clock = &clock;
        env.makeProgram("fakeapp");
        for (tovali::AppKind kind : installed)
            TestEnv::write(env.dataHome() + "/applications/" + tovali::desktopId(kind),
                           "[Desktop Entry]\nType=Application\nName=" +
                               tovali::displayName(kind).toUtf8() + "\nExec=fakeapp %U\n");
        defaults = std::make_unique<tovali::IniDefaults>(tovali::Paths::defaultsFile());
        settings = std::make_unique<tovali::Settings>(*defaults);
        launcher = std::make_unique<tovali::Launcher>(
            tovali::Launcher::Platform{&processes, &TestEnv::apps(), &clock, &watcher, &windows});
        store = std::make_unique<tovali::ProfileStore>(TestEnv::apps());
        sessions = std::make_unique<tovali::SessionSync>(env.root() + "/session-sync.json", wall);
    }

    tovali::PanelView& make()
    {
        view =
            std::make_unique<tovali::PanelView>(tovali::PanelView::Models{.store = *store,
                                                                          .launcher = *launcher,
                                                                          .settings = *settings,
                                                                          .sessions = *sessions,
                                                                          .ui = ui,
                                                                          .apps = TestEnv::apps(),
                                                                          .clock = wall,
                                                                          .updates = updates,
                                                                          .loginItem = loginItem,
                                                                          .files = files});
        tovali::PanelController& panel = view->controller();
        panel.syncNow = [this] { ++syncs; };
        panel.hidePanel = [this] { ++closes; };
        panel.ask = [this](const tovali::Alert& alert) {
            asked = QStringList{alert.title, alert.message} + alert.buttons;
            return tovali::AlertAnswer(int(tovali::AlertAnswer::first) + answer);
        };
        view->setAnimated(false);
        view->resize(view->sizeHint());
        return *view;
    }

    tovali::Profile add(const QString& name, tovali::AppKind kind)
    {
        return store->add(name, kind);
    }
    // Starts an instance of the account, as if the user had opened it by hand.
    void run(const tovali::Profile& p, qint64 pid)
    {
        processes.add(tovali::desktopId(p.app), pid,
                      {"/usr/bin/app", "--user-data-dir=" + p.dataFolder()});
        launcher->refresh();
    }
    void quit(qint64 pid)
    {
        processes.terminate(pid);
        launcher->refresh();
    }
};
