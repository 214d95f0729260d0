#include "platform/HotKeyBackend.h"
#include "platform/linux/LinuxPlatform.h"

#include "platform/LogCategories.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSocketNotifier>

#include "platform/linux/XcbConnection.h"
#include <cstdlib>
#include <vector>

#include <xcb/xcb.h>
// The XKB header names a member "explicit", a C++ keyword.
#define explicit xcb_explicit
#include <xcb/xkb.h>
#undef explicit

namespace tovali {

namespace {

constexpr uint32_t kKeysymNumLock = 0xff7f;
constexpr uint32_t kKeysymScrollLock = 0xff14;
constexpr uint32_t kKeysymF1 = 0xffbe;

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

    bool grab(quint32 id, QKeyCombination keys, const QString&) override
    {
        release(id);
        Combo combo{keys, 0, xModifiers(keys.keyboardModifiers())};
        combo.keyCode = keyCodeOf(keys.key());
        if (combo.keyCode == 0 || !grabAll(combo.keyCode, combo.modifiers))
            return false;
        m_combos.insert(id, combo);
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
        QKeyCombination keys;
        xcb_keycode_t keyCode; // the key that types keys.key() in the current layout
        quint32 modifiers;     // X modifier masks
    };

    static quint32 xModifiers(Qt::KeyboardModifiers modifiers)
    {
        quint32 mask = 0;
        if (modifiers & Qt::ShiftModifier)
            mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & Qt::ControlModifier)
            mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Qt::AltModifier)
            mask |= XCB_MOD_MASK_1;
        if (modifiers & Qt::MetaModifier)
            mask |= XCB_MOD_MASK_4;
        return mask;
    }

    // The keysym that Qt's key stands for: Latin-1 keys are their own keysyms, letters in their
    // lower case (what the key types unshifted); 0 for a key Tovali never binds.
    static xcb_keysym_t keysymOf(int key)
    {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return xcb_keysym_t(key - Qt::Key_A + 'a');
        if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
            return xcb_keysym_t(key);
        if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
            return kKeysymF1 + xcb_keysym_t(key - Qt::Key_F1);
        return 0;
    }

    // The physical key that types the key on some level of the layout, the unshifted levels
    // first: Qt::Key_1 is the digit row's first key on a layout that types "&" there without
    // Shift as well. 0 when no key types it.
    xcb_keycode_t keyCodeOf(int key) const
    {
        const xcb_keysym_t sym = keysymOf(key);
        if (sym == 0 || m_symsPerKey == 0)
            return 0;
        const int keys = int(m_keysyms.size()) / m_symsPerKey;
        for (int level = 0; level < m_symsPerKey; ++level) {
            for (int k = 0; k < keys; ++k) {
                if (m_keysyms[k * m_symsPerKey + level] == sym)
                    return xcb_keycode_t(m_minKeyCode + k);
            }
        }
        return 0;
    }

    X11HotKeyBackend(xcb_connection_t* c, xcb_window_t root) : m_c(c), m_root(root)
    {
        m_detectableRepeat = askForDetectableRepeat();
        watchKeyboardChanges();
        readKeyboard();
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    }

    // While a key is held the server repeats it. By default each repeat reaches us as a release
    // and a press stamped with the same time; with XKB's detectable auto-repeat, asked for here,
    // as presses with no release between. Either way drain() lets only the first press through.
    bool askForDetectableRepeat()
    {
        const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(m_c, &xcb_xkb_id);
        if (!xkb || !xkb->present)
            return false;
        xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
            m_c, xcb_xkb_use_extension(m_c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
        const bool supported = use && use->supported;
        std::free(use);
        if (!supported)
            return false;
        const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
        xcb_xkb_per_client_flags_reply_t* flags = xcb_xkb_per_client_flags_reply(
            m_c, xcb_xkb_per_client_flags(m_c, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
            nullptr);
        const bool on = flags && (flags->value & flag);
        std::free(flags);
        return on;
    }

    // A client that uses XKB gets no core MappingNotify when the layout changes, so the keyboard
    // map's changes are asked for as XKB events.
    void watchKeyboardChanges()
    {
        const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(m_c, &xcb_xkb_id);
        if (!xkb || !xkb->present)
            return;
        m_xkbEvent = xkb->first_event;
        const uint16_t events =
            XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;
        xcb_xkb_select_events(m_c, XCB_XKB_ID_USE_CORE_KBD, events, 0, events, 0xff, 0xff, nullptr);
        xcb_flush(m_c);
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

    // The layout's keysyms, for the keys a combination names, and which ModN masks NumLock and
    // ScrollLock sit on, from the modifier map.
    void readKeyboard()
    {
        m_numLock = m_scrollLock = 0;
        m_keysyms.clear();
        m_symsPerKey = 0;
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const uint8_t minKey = setup->min_keycode, maxKey = setup->max_keycode;
        m_minKeyCode = minKey;
        xcb_get_keyboard_mapping_reply_t* km = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, minKey, uint8_t(maxKey - minKey + 1)), nullptr);
        xcb_get_modifier_mapping_reply_t* mm =
            xcb_get_modifier_mapping_reply(m_c, xcb_get_modifier_mapping(m_c), nullptr);
        if (km) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km);
            m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(km));
            m_symsPerKey = km->keysyms_per_keycode;
        }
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
                if (isRepeat(key->detail, key->time)) {
                    qCDebug(lcHotKeys) << "auto-repeat of key" << key->detail << "ignored";
                } else {
                    m_held.insert(key->detail);
                    const quint32 locks = XCB_MOD_MASK_LOCK | m_numLock | m_scrollLock;
                    const quint32 state = key->state & 0xff & ~locks;
                    for (auto it = m_combos.cbegin(); it != m_combos.cend(); ++it) {
                        if (it->keyCode == key->detail && it->modifiers == state) {
                            emit pressed(it.key(), key->time);
                            break;
                        }
                    }
                }
            } else if (type == XCB_KEY_RELEASE) {
                const auto* key = reinterpret_cast<xcb_key_release_event_t*>(ev);
                m_held.remove(key->detail);
                m_released.insert(key->detail, key->time);
            } else if (m_xkbEvent != 0 && type == m_xkbEvent) {
                const uint8_t xkbType = reinterpret_cast<xcb_xkb_map_notify_event_t*>(ev)->xkbType;
                remap = remap || xkbType == XCB_XKB_MAP_NOTIFY ||
                        xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY;
            } else if (type == XCB_MAPPING_NOTIFY) {
                const auto* mapping = reinterpret_cast<xcb_mapping_notify_event_t*>(ev);
                remap = remap || mapping->request != XCB_MAPPING_POINTER;
            }
            std::free(ev);
        }
        if (remap)
            regrab();
    }

    // A press of a key that is still held (detectable auto-repeat), or one stamped with the time
    // of the key's release just before it (the server's usual auto-repeat pair).
    bool isRepeat(xcb_keycode_t key, xcb_timestamp_t time) const
    {
        if (m_detectableRepeat && m_held.contains(key))
            return true;
        const auto released = m_released.constFind(key);
        return released != m_released.cend() && *released == time;
    }

    // After a keyboard-mapping change the keys and the lock modifiers may have moved: grab
    // everything again.
    void regrab()
    {
        for (auto it = m_combos.cbegin(); it != m_combos.cend(); ++it)
            ungrabAll(it->keyCode, it->modifiers);
        readKeyboard();
        for (auto it = m_combos.begin(); it != m_combos.end();) {
            it->keyCode = keyCodeOf(it->keys.key());
            if (it->keyCode != 0 && grabAll(it->keyCode, it->modifiers))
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
    std::vector<xcb_keysym_t> m_keysyms; // m_symsPerKey for each key code from m_minKeyCode
    int m_symsPerKey = 0;
    xcb_keycode_t m_minKeyCode = 0;
    bool m_detectableRepeat = false;
    uint8_t m_xkbEvent = 0;     // the XKB extension's event code, 0 without XKB
    QSet<xcb_keycode_t> m_held; // keys pressed and not released since
    QHash<xcb_keycode_t, xcb_timestamp_t> m_released; // when each key was last released
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace

std::unique_ptr<HotKeyBackend> createX11HotKeyBackend()
{
    return X11HotKeyBackend::connect();
}

} // namespace tovali
