#pragma once

#include "platform/HotKeyBackend.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

namespace tovali {

// The registry of Tovali's global hot keys: an identifier, a combination, and the action run
// on the main thread, on a later turn of the event loop, when the combination is pressed.
class HotKeys : public QObject {
    Q_OBJECT
public:
    // The digit keys 1 to 9 (X key codes of the physical keys, whatever the layout).
    static constexpr quint32 digitKeys[9] = {10, 11, 12, 13, 14, 15, 16, 17, 18};
    static constexpr quint32 kSpace = 65;
    static constexpr quint32 kControlAlt = 4 | 8; // Control and Mod1 (Alt)

    // The one registry of the run. It has no backend until the application gives it one.
    static HotKeys& shared();
    // A registry on the given backend; nullptr means no backend (nothing can be registered).
    explicit HotKeys(std::unique_ptr<HotKeyBackend> backend = nullptr, QObject* parent = nullptr);
    ~HotKeys() override;

    // Replaces the backend; combinations registered on the earlier one are forgotten.
    void setBackend(std::unique_ptr<HotKeyBackend> backend);
    bool hasBackend() const { return m_backend != nullptr; }

    // Registers or replaces the identifier's combination. The earlier combination is released
    // first; a combination the desktop refuses at once leaves the identifier unregistered,
    // silently. One the desktop refuses later (a portal that asked the user) is dropped then,
    // with one log line.
    void registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers,
                        std::function<void()> action);
    bool isRegistered(quint32 id) const { return m_actions.contains(id); }
    // While an action runs: the desktop's timestamp of the press that runs it (0 when the
    // desktop gives none, and outside an action), for what the action starts.
    quint32 pressTime() const { return m_pressTime; }

    // "Ctrl+Alt+Space": a combination as the user reads it.
    static QString combinationText(quint32 keyCode, quint32 modifiers);

private:
    struct Combination {
        quint32 keyCode;
        quint32 modifiers;
    };

    void onPressed(quint32 id, quint32 time);
    void onRefused(quint32 id);

    std::unique_ptr<HotKeyBackend> m_backend;
    QHash<quint32, std::function<void()>> m_actions;
    QHash<quint32, Combination> m_combinations;
    quint32 m_pressTime = 0;
};

} // namespace tovali
