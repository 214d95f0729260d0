#pragma once

#include "platform/HotKeyBackend.h"

#include <QHash>
#include <QKeyCombination>
#include <QObject>

#include <functional>
#include <memory>

namespace tovali {

// The registry of Tovali's global hot keys: an identifier, a combination, and the action run
// on the main thread, on a later turn of the event loop, when the combination is pressed.
class HotKeys : public QObject {
    Q_OBJECT
public:
    // The identifiers: 1 to 9 open the accounts in those places, kSwitcherId the switcher.
    static constexpr quint32 kSwitcherId = 100;
    // Ctrl+Alt+Space opens the switcher.
    static constexpr QKeyCombination kSwitcherKeys =
        QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_Space);
    // Ctrl+Alt with the digit of an account's place, 1 to 9: the digit row's keys, whatever they
    // type on the user's layout.
    static constexpr QKeyCombination placeKeys(int place)
    {
        return QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key(Qt::Key_0 + place));
    }

    // A registry on the given backend; nullptr means no backend (nothing can be registered).
    explicit HotKeys(std::unique_ptr<HotKeyBackend> backend = nullptr, QObject* parent = nullptr);
    ~HotKeys() override;

    // Replaces the backend; combinations registered on the earlier one are forgotten.
    void setBackend(std::unique_ptr<HotKeyBackend> backend);
    bool hasBackend() const { return m_backend != nullptr; }

    // Registers or replaces the identifier's combination; description says what it does, for a
    // desktop that lists the shortcuts. The earlier combination is released first; a combination
    // the desktop refuses at once leaves the identifier unregistered, silently. One the desktop
    // refuses later (a portal that asked the user) is dropped then, with one log line.
    void registerHotKey(quint32 id, QKeyCombination keys, const QString& description,
                        std::function<void()> action);
    bool isRegistered(quint32 id) const { return m_actions.contains(id); }
    // While an action runs: the desktop's timestamp of the press that runs it (0 when the
    // desktop gives none, and outside an action), for what the action starts.
    quint32 pressTime() const { return m_pressTime; }

    // "Ctrl+Alt+Space": a combination as the user reads it.
    static QString combinationText(QKeyCombination keys);

private:
    void onPressed(quint32 id, quint32 time);
    void onRefused(quint32 id);

    std::unique_ptr<HotKeyBackend> m_backend;
    QHash<quint32, std::function<void()>> m_actions;
    QHash<quint32, QKeyCombination> m_combinations;
    quint32 m_pressTime = 0;
};

} // namespace tovali
