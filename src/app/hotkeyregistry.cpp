/*
 * Registers global hotkeys with the X server and turns the matching key presses into the
 * hotkeyPressed signal. A packed hotkey value is split into a keycode and an X modifier mask,
 * grabbed on the root window and remembered in m_entries; the native event filter later looks
 * presses up in that same list. The connection found in the constructor decides everything else:
 * without it no filter is installed and no grab is attempted.
 */
#include "app/hotkeyregistry.h"

#include <QGuiApplication>
#include <QKeySequence>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace aurevant {

namespace {

// Lock and NumLock change nothing about a combination, so each one is grabbed with every mix of
// them (NumLock is the second modifier on practically every keyboard map).
constexpr std::uint16_t kIgnoredModifiers[] = {
    0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The state of a key press also carries lock keys and held mouse buttons. Masking with this leaves
// just the modifiers a hotkey can name, so the result can be compared with an entry.
constexpr std::uint16_t kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Latin keysyms equal their character codes, and the lower-case one is used for letters: 'R'
// (0x52) gives 0x72. Function keys are shifted into X's range, so F5 (0x74) gives 0xffc2. 0 means
// the key is not supported.
std::uint32_t keysymFor(std::uint32_t key)
{
    if (key >= 'A' && key <= 'Z')
        return key - 'A' + 'a';
    if (key >= '0' && key <= '9')
        return key;
    if (key >= 0x70 && key <= 0x7B)
        return 0xffbe + (key - 0x70); // F1..F12
    return 0;
}

// Mod1 and Mod4 are where keyboard maps customarily put Alt and Super. hotkeyModifiers() is the
// reverse, and the two must be changed together or presses no longer match their entries.
std::uint16_t xModifiers(std::uint32_t hotkey)
{
    std::uint16_t modifiers = 0;
    if (hotkey & HotkeyRegistry::kAlt)
        modifiers |= XCB_MOD_MASK_1;
    if (hotkey & HotkeyRegistry::kCtrl)
        modifiers |= XCB_MOD_MASK_CONTROL;
    if (hotkey & HotkeyRegistry::kShift)
        modifiers |= XCB_MOD_MASK_SHIFT;
    if (hotkey & HotkeyRegistry::kSuper)
        modifiers |= XCB_MOD_MASK_4;
    return modifiers;
}

std::uint32_t hotkeyModifiers(std::uint16_t state)
{
    std::uint32_t value = 0;
    if (state & XCB_MOD_MASK_SHIFT)
        value |= HotkeyRegistry::kShift;
    if (state & XCB_MOD_MASK_CONTROL)
        value |= HotkeyRegistry::kCtrl;
    if (state & XCB_MOD_MASK_1)
        value |= HotkeyRegistry::kAlt;
    if (state & XCB_MOD_MASK_4)
        value |= HotkeyRegistry::kSuper;
    return value;
}

// xcb hands out replies and errors as malloc'ed memory that the caller must free(), so unique_ptr
// needs this in place of delete.
struct FreeReply {
    void operator()(void* reply) const noexcept { std::free(reply); }
};

} // namespace

// "Ctrl+Alt+R" gives 0x52 | 0x4000 | 0x8000 = 0xC052.
std::uint32_t HotkeyRegistry::hotkeyFor(const QString& portableKeys)
{
    const QKeySequence sequence = QKeySequence::fromString(portableKeys, QKeySequence::PortableText);
    if (sequence.isEmpty())
        return 0;
    // Only the first combination counts; further ones in a multi-step sequence are ignored.
    const int key = sequence[0].key();
    std::uint32_t value = 0;
    // Qt's codes for letters and digits are already the upper-case character codes the encoding
    // wants, while its function keys are numbered elsewhere and are moved to start at 0x70.
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        value = static_cast<std::uint32_t>(key);
    else if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        value = 0x70 + static_cast<std::uint32_t>(key - Qt::Key_F1);
    else
        return 0;
    const Qt::KeyboardModifiers modifiers = sequence[0].keyboardModifiers();
    if (modifiers & Qt::ShiftModifier)
        value |= kShift;
    if (modifiers & Qt::ControlModifier)
        value |= kCtrl;
    if (modifiers & Qt::AltModifier)
        value |= kAlt;
    if (modifiers & Qt::MetaModifier)
        value |= kSuper;
    return value;
}

HotkeyRegistry::HotkeyRegistry(QObject* parent) : QObject(parent)
{
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        m_connection = x11->connection();
        if (m_connection) {
            // Grabs go to the root window of the first screen the server reports.
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
            qGuiApp->installNativeEventFilter(this);
        }
    }
}

// Has to run while the QGuiApplication still exists, since both the ungrabs and the filter's
// removal go through what it owns.
HotkeyRegistry::~HotkeyRegistry()
{
    unregisterAll();
    if (m_connection)
        qGuiApp->removeNativeEventFilter(this);
}

// Needs a connection, which registerHotkey() has checked. It asks the server for the whole
// keyboard map and returns the lowest keycode that carries the keysym in any of its columns; 0 is
// free to mean "not found" because X keycodes start at 8.
std::uint8_t HotkeyRegistry::keycodeFor(std::uint32_t keysym) const
{
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const int first = setup->min_keycode;
    // Keycodes lie within 8 to 255, so the count is at most 248 and fits the 8-bit parameter.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    std::unique_ptr<xcb_get_keyboard_mapping_reply_t, FreeReply> mapping(xcb_get_keyboard_mapping_reply(m_connection,
        xcb_get_keyboard_mapping(m_connection, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr));
    if (!mapping)
        return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < perKeycode; ++i)
            if (keysyms[k * perKeycode + i] == keysym)
                return static_cast<std::uint8_t>(first + k);
    return 0;
}

bool HotkeyRegistry::grab(std::uint8_t keycode, std::uint16_t modifiers)
{
    for (const std::uint16_t extra : kIgnoredModifiers) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(
            m_connection, 0, m_root, modifiers | extra, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // Waiting for the check makes each grab a round trip, but it is how a refusal becomes
        // known here. Only a refusal of the plain combination counts as failure; if just a lock
        // variant is taken, the hotkey still works without that lock.
        std::unique_ptr<xcb_generic_error_t, FreeReply> error(xcb_request_check(m_connection, cookie));
        if (error && extra == 0)
            return false; // another program holds the combination
    }
    return true;
}

void HotkeyRegistry::ungrab(std::uint8_t keycode, std::uint16_t modifiers)
{
    for (const std::uint16_t extra : kIgnoredModifiers)
        xcb_ungrab_key(m_connection, keycode, m_root, modifiers | extra);
    // The ungrab requests only sit in xcb's buffer until something flushes it, and the keys would
    // stay taken meanwhile.
    xcb_flush(m_connection);
}

std::uint16_t HotkeyRegistry::registerHotkey(std::uint32_t hotkey)
{
    if (!m_connection)
        return 0;
    const std::uint32_t keysym = keysymFor(hotkey & 0xFF);
    const std::uint8_t keycode = keysym ? keycodeFor(keysym) : 0;
    if (keycode == 0)
        return 0;
    const std::uint16_t modifiers = xModifiers(hotkey);
    // X lets one client grab the same combination again, so grab() would not notice the duplicate.
    // The event filter relies on each pair being in the list once.
    for (const Entry& entry : m_entries)
        if (entry.keycode == keycode && entry.modifiers == modifiers)
            return 0; // as the system refuses a second registration of one combination
    if (!grab(keycode, modifiers)) {
        ungrab(keycode, modifiers);
        return 0;
    }
    // Ids are never 0, which means "not registered".
    do
        ++m_lastId;
    while (m_lastId == 0);
    m_entries.append({hotkey, m_lastId, keycode, modifiers});
    return m_lastId;
}

// m_lastId is not reset, so hotkeys registered afterwards do not start again from the old ids.
void HotkeyRegistry::unregisterAll()
{
    while (!m_entries.isEmpty()) {
        const Entry entry = m_entries.takeLast();
        if (m_connection)
            ungrab(entry.keycode, entry.modifiers);
    }
}

// Returns false in every case, so Qt goes on handling the event as usual.
bool HotkeyRegistry::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_entries.isEmpty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client and is masked off to get the type.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const std::uint16_t modifiers = press->state & kRelevantModifiers;
    for (const Entry& entry : m_entries) {
        if (entry.keycode == press->detail && entry.modifiers == modifiers) {
            // The value is rebuilt from the press and must equal the registered one: Ctrl+Alt+R
            // yields 0xC000 | 0x52 = 0xC052. A hotkey registered with bits outside the encoding
            // would not be reported.
            const std::uint32_t value = hotkeyModifiers(modifiers) | (entry.hotkey & 0xFF);
            if (value == entry.hotkey)
                emit hotkeyPressed(value, entry.id);
            // Leaving right after the signal also keeps the loop from going on over m_entries
            // after a slot has changed it.
            break;
        }
    }
    return false;
}

} // namespace aurevant
