#include "switcher/HotKeys.h"

#include "platform/HotKeyBackend.h"
#include "platform/SystemLog.h"

#include <QScopedValueRollback>
#include <QStringList>

namespace tovali {

HotKeys& HotKeys::shared()
{
    static HotKeys* registry = new HotKeys(); // lives until the process ends
    return *registry;
}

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
        connect(m_backend.get(), &HotKeyBackend::pressed, this, &HotKeys::onPressed,
                Qt::QueuedConnection);
        connect(m_backend.get(), &HotKeyBackend::refused, this, &HotKeys::onRefused,
                Qt::QueuedConnection);
    }
}

void HotKeys::registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers,
                             std::function<void()> action)
{
    if (m_backend)
        m_backend->release(id);
    m_actions.remove(id);
    m_combinations.remove(id);
    if (m_backend && m_backend->grab(id, keyCode, modifiers)) {
        m_actions.insert(id, std::move(action));
        m_combinations.insert(id, {keyCode, modifiers});
    }
}

void HotKeys::onPressed(quint32 id, quint32 time)
{
    // Looked up when the press is handled, so a replaced action never runs.
    const auto it = m_actions.constFind(id);
    if (it == m_actions.cend() || !*it)
        return;
    const std::function<void()> action = *it; // the action may register hot keys itself
    QScopedValueRollback<quint32> during(m_pressTime, time);
    action();
}

void HotKeys::onRefused(quint32 id)
{
    if (!m_actions.remove(id))
        return;
    const Combination combination = m_combinations.take(id);
    SystemLog::write(QStringLiteral("the desktop refused the global hot key %1; it does nothing")
                         .arg(combinationText(combination.keyCode, combination.modifiers)));
}

QString HotKeys::combinationText(quint32 keyCode, quint32 modifiers)
{
    QStringList parts;
    if (modifiers & 4)
        parts << QStringLiteral("Ctrl");
    if (modifiers & 8)
        parts << QStringLiteral("Alt");
    if (modifiers & 1)
        parts << QStringLiteral("Shift");
    if (modifiers & 64)
        parts << QStringLiteral("Super");
    if (keyCode >= digitKeys[0] && keyCode <= digitKeys[8])
        parts << QString::number(keyCode - digitKeys[0] + 1);
    else if (keyCode == kSpace)
        parts << QStringLiteral("Space");
    else
        parts << QStringLiteral("key %1").arg(keyCode);
    return parts.join(u'+');
}

} // namespace tovali
