#include "switcher/HotKeys.h"

#include "platform/HotKeyBackend.h"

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
    m_backend = std::move(backend);
    if (m_backend)
        connect(m_backend.get(), &HotKeyBackend::pressed, this, &HotKeys::onPressed,
                Qt::QueuedConnection);
}

void HotKeys::registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers,
                             std::function<void()> action)
{
    if (m_backend)
        m_backend->release(id);
    m_actions.remove(id);
    if (m_backend && m_backend->grab(id, keyCode, modifiers))
        m_actions.insert(id, std::move(action));
}

void HotKeys::onPressed(quint32 id)
{
    // Looked up when the press is handled, so a replaced action never runs.
    const auto it = m_actions.constFind(id);
    if (it != m_actions.cend() && *it)
        (*it)();
}

} // namespace tovali
