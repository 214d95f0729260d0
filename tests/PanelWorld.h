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
    QDateTime now = QDateTime::currentDateTimeUtc();
    // What the view asked to confirm, and the answer it gets.
    QStringList asked;
    bool answer = true;
    int closes = 0;
    int syncs = 0;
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
        sessions = std::make_unique<tovali::SessionSync>(env.root() + "/session-sync.json");
    }

    tovali::PanelView& make()
    {
        tovali::PanelView::Inputs in;
        in.store = store.get();
        in.launcher = launcher.get();
        in.settings = settings.get();
        in.sessions = sessions.get();
        in.ui = &ui;
        in.apps = &TestEnv::apps();
        in.files = files;
        in.syncNow = [this] { ++syncs; };
        in.close = [this] { ++closes; };
        in.now = [this] { return now; };
        in.confirm = [this](const QString& title, const QString& message, const QString& button) {
            asked = {title, message, button};
            return answer;
        };
        view = std::make_unique<tovali::PanelView>(in);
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
