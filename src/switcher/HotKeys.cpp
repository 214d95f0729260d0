#include "switcher/HotKeys.h"

#include "platform/HotKeyBackend.h"
#include "platform/SystemLog.h"

#include <QPointer>

namespace tovali {

HotKeys& HotKeys::shared()
{
    static HotKeys* registry = new HotKeys(); // lives until the process ends
    return *registry;
}

HotKeys::HotKeys() : m_lazyBackend(true) {}

HotKeys::HotKeys(std::unique_ptr<HotKeyBackend> backend, QObject* parent)
    : QObject(parent), m_backend(std::move(backend))
{
}

HotKeys::~HotKeys() = default;

void HotKeys::installHandlerIfNeeded()
{
    if (m_handlerInstalled)
        return;
    m_handlerInstalled = true;
    if (m_lazyBackend) {
        m_backend = createHotKeyBackend();
        if (!m_backend)
            SystemLog::write(QStringLiteral(
                "Tovali: global hot keys are not available in this session; bind a desktop "
                "shortcut to the command “tovali --show switcher” to open the switcher"));
    }
    if (m_backend)
        connect(m_backend.get(), &HotKeyBackend::pressed, this, &HotKeys::onPressed,
                Qt::QueuedConnection);
}

void HotKeys::registerHotKey(quint32 id, quint32 keyCode, quint32 modifiers,
                             std::function<void()> action)
{
    installHandlerIfNeeded();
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
