#include "platform/HotKeyBackend.h"
#include "platform/linux/LinuxPlatform.h"

#include <QHash>
#include <QList>
#include <QSocketNotifier>

#include "platform/linux/XcbConnection.h"
#include <cstdlib>

#include <xcb/xcb.h>

namespace tovali {

namespace {

constexpr uint32_t kKeysymNumLock = 0xff7f;
constexpr uint32_t kKeysymScrollLock = 0xff14;

class X11HotKeyBackend final : public HotKeyBackend {
public:
    static std::unique_ptr<X11HotKeyBackend> connect()
    {
        const auto x = XcbConnection::open();
        if (!x)
            return nullptr;
        return std::unique_ptr<X11HotKeyBackend>(new X11HotKeyBackend(x->connection, x->root));
    }

    ~X11HotKeyBackend() override
    {
        delete m_notifier;
        xcb_disconnect(m_c);
    }

    bool grab(quint32 id, quint32 keyCode, quint32 modifiers) override
    {
        release(id);
        if (!grabAll(keyCode, modifiers))
            return false;
        m_combos.insert(id, {keyCode, modifiers});
        return true;
    }

    void release(quint32 id) override
    {
        const auto it = m_combos.constFind(id);
        if (it == m_combos.cend())
            return;
        ungrabAll(it->keyCode, it->modifiers);
        m_combos.erase(it);
        xcb_flush(m_c);
    }

private:
    struct Combo {
        quint32 keyCode;
        quint32 modifiers;
    };

    X11HotKeyBackend(xcb_connection_t* c, xcb_window_t root) : m_c(c), m_root(root)
    {
        readLockMasks();
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    }

    // Every combination of the lock modifiers, so the keys work with NumLock or CapsLock on.
    QList<quint32> lockVariants() const
    {
        const QList<quint32> locks{XCB_MOD_MASK_LOCK, m_numLock, m_scrollLock};
        QList<quint32> variants{0};
        for (quint32 lock : locks) {
            if (!lock)
                continue;
            const qsizetype n = variants.size();
            for (qsizetype i = 0; i < n; ++i)
                variants.append(variants[i] | lock);
        }
        return variants;
    }

    bool grabAll(quint32 keyCode, quint32 modifiers)
    {
        const QList<quint32> variants = lockVariants();
        QList<xcb_void_cookie_t> cookies;
        for (quint32 extra : variants)
            cookies.append(xcb_grab_key_checked(m_c, 1, m_root, uint16_t(modifiers | extra),
                                                xcb_keycode_t(keyCode), XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC));
        // Each grab's answer is read with a round trip; one refusal undoes them all.
        bool ok = true;
        for (const xcb_void_cookie_t& cookie : cookies) {
            if (xcb_generic_error_t* error = xcb_request_check(m_c, cookie)) {
                ok = false;
                std::free(error);
            }
        }
        if (!ok)
            ungrabAll(keyCode, modifiers);
        xcb_flush(m_c);
        scheduleDrain();
        return ok;
    }

    void ungrabAll(quint32 keyCode, quint32 modifiers)
    {
        for (quint32 extra : lockVariants())
            xcb_ungrab_key(m_c, xcb_keycode_t(keyCode), m_root, uint16_t(modifiers | extra));
    }

    // Which ModN masks NumLock and ScrollLock sit on, from the modifier map.
    void readLockMasks()
    {
        m_numLock = m_scrollLock = 0;
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const uint8_t minKey = setup->min_keycode, maxKey = setup->max_keycode;
        xcb_get_keyboard_mapping_reply_t* km = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, minKey, uint8_t(maxKey - minKey + 1)), nullptr);
        xcb_get_modifier_mapping_reply_t* mm =
            xcb_get_modifier_mapping_reply(m_c, xcb_get_modifier_mapping(m_c), nullptr);
        if (km && mm) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km);
            const int perKey = km->keysyms_per_keycode;
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mm);
            const int perMod = mm->keycodes_per_modifier;
            for (int mod = 0; mod < 8; ++mod) {
                for (int k = 0; k < perMod; ++k) {
                    const xcb_keycode_t code = codes[mod * perMod + k];
                    if (code < minKey || code > maxKey)
                        continue;
                    for (int s = 0; s < perKey; ++s) {
                        const xcb_keysym_t sym = syms[(code - minKey) * perKey + s];
                        if (sym == kKeysymNumLock)
                            m_numLock = 1u << mod;
                        else if (sym == kKeysymScrollLock)
                            m_scrollLock = 1u << mod;
                    }
                }
            }
        }
        std::free(km);
        std::free(mm);
    }

    void scheduleDrain()
    {
        QMetaObject::invokeMethod(
            this, [this] { drain(); }, Qt::QueuedConnection);
    }

    void drain()
    {
        bool remap = false;
        while (xcb_generic_event_t* ev = xcb_poll_for_event(m_c)) {
            const uint8_t type = ev->response_type & 0x7f;
            if (type == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
                const quint32 locks = XCB_MOD_MASK_LOCK | m_numLock | m_scrollLock;
                const quint32 state = key->state & 0xff & ~locks;
                for (auto it = m_combos.cbegin(); it != m_combos.cend(); ++it) {
                    if (it->keyCode == key->detail && it->modifiers == state) {
                        notePressTime(key->time);
                        emit pressed(it.key());
                        break;
                    }
                }
            } else if (type == XCB_MAPPING_NOTIFY) {
                const auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(ev);
                remap = remap || mapping->request != XCB_MAPPING_POINTER;
            }
            std::free(ev);
        }
        if (remap)
            regrab();
    }

    // After a keyboard-mapping change the lock modifiers may have moved: grab everything again.
    void regrab()
    {
        for (auto it = m_combos.cbegin(); it != m_combos.cend(); ++it)
            ungrabAll(it->keyCode, it->modifiers);
        readLockMasks();
        for (auto it = m_combos.begin(); it != m_combos.end();) {
            if (grabAll(it->keyCode, it->modifiers))
                ++it;
            else
                it = m_combos.erase(it);
        }
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    quint32 m_numLock = 0;
    quint32 m_scrollLock = 0;
    QHash<quint32, Combo> m_combos;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace

std::unique_ptr<HotKeyBackend> createX11HotKeyBackend()
{
    return X11HotKeyBackend::connect();
}

} // namespace tovali
