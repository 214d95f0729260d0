/*
 * Binds identifiers to actions through the backend: a successful grab stores the action and its
 * combination, and a press reported later looks the action up and runs it. The two maps are filled
 * and emptied together, so an entry in one has its partner in the other. Without a backend,
 * registering stores nothing.
 */
#include "switcher/HotKeys.h"

#include "platform/HotKeyBackend.h"
#include "platform/SystemLog.h"

#include <QScopedValueRollback>
#include <QStringList>

namespace tovali {

HotKeys::HotKeys(std::unique_ptr<HotKeyBackend> backend, QObject* parent) : QObject(parent)
{
    setBackend(std::move(backend));
}

HotKeys::~HotKeys() = default;

void HotKeys::setBackend(std::unique_ptr<HotKeyBackend> backend)
{
    m_actions.clear();
    m_combinations.clear();
    m_backend = std::move(backend);
    if (m_backend) {
        // Queued delivery lets registerHotKey() finish storing the action before a refusal emitted
        // inside grab() is handled; a direct call would find no entry to drop.
        connect(m_backend.get(), &HotKeyBackend::pressed, this, &HotKeys::onPressed,
                Qt::QueuedConnection);
        connect(m_backend.get(), &HotKeyBackend::refused, this, &HotKeys::onRefused,
                Qt::QueuedConnection);
    }
}

void HotKeys::registerHotKey(quint32 id, QKeyCombination keys, const QString& description,
                             std::function<void()> action)
{
    if (m_backend)
        m_backend->release(id);
    m_actions.remove(id);
    m_combinations.remove(id);
    if (m_backend && m_backend->grab(id, keys, description)) {
        m_actions.insert(id, std::move(action));
        m_combinations.insert(id, keys);
    }
}

void HotKeys::onPressed(quint32 id, quint32 time)
{
    // Looked up when the press is handled, so a replaced action never runs.
    const auto it = m_actions.constFind(id);
    if (it == m_actions.cend() || !*it)
        return;
    const std::function<void()> action = *it; // the action may register hot keys itself
    // Restores the previous value on leaving, so a press handled inside an event loop that the
    // action runs gives the outer press its time back.
    QScopedValueRollback<quint32> during(m_pressTime, time);
    action();
}

void HotKeys::onRefused(quint32 id)
{
    // A repeated refusal finds no entry and logs nothing.
    if (!m_actions.remove(id))
        return;
    SystemLog::write(QStringLiteral("the desktop refused the global hot key %1; it does nothing")
                         .arg(combinationText(m_combinations.take(id))));
}

QString HotKeys::combinationText(QKeyCombination keys)
{
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("Ctrl");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("Shift");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("Super");
    const int key = keys.key();
    // These Qt key values equal their character codes, so Key_A (0x41) becomes "A"; Key_F1 falls
    // through to "key 0x1000030".
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        parts << QString(QChar(key));
    else if (key == Qt::Key_Space)
        parts << QStringLiteral("Space");
    else
        parts << QStringLiteral("key 0x%1").arg(key, 0, 16);
    return parts.join(u'+');
}

} // namespace tovali
