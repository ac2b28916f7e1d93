#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>

struct xcb_connection_t;

namespace aurevant {

// System-wide key combinations: grabs them on the X11 root window and reports each press on the
// user-interface thread. Without an X11 connection (Wayland alone, offscreen) every registration
// fails with id 0. Owns its grabs; user-interface thread.
class HotkeyRegistry : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    // Hotkey values: bits 0..7 the key (letters and digits as their upper-case character codes,
    // F1..F12 as 0x70..0x7B), 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt, 0x10000 the Super key.
    static constexpr std::uint32_t kShift = 0x2000;
    static constexpr std::uint32_t kCtrl = 0x4000;
    static constexpr std::uint32_t kAlt = 0x8000;
    static constexpr std::uint32_t kSuper = 0x10000;

    // A combination in Qt's portable text ("Ctrl+Alt+R") in this encoding; 0 for none, or for a
    // key other than a letter, a digit or F1..F12.
    static std::uint32_t hotkeyFor(const QString& portableKeys);

    explicit HotkeyRegistry(QObject* parent = nullptr);
    ~HotkeyRegistry() override;

    // Registers one combination; its id, or 0 when the key is unknown, another program holds the
    // combination or there is no X11 connection.
    std::uint16_t registerHotkey(std::uint32_t hotkey);
    void unregisterAll();
    int count() const { return static_cast<int>(m_entries.size()); }
    // Whether there is an X11 display to grab on.
    bool available() const { return m_connection != nullptr; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void hotkeyPressed(std::uint32_t hotkey, std::uint16_t index);

private:
    struct Entry {
        std::uint32_t hotkey;
        std::uint16_t id;
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };

    std::uint8_t keycodeFor(std::uint32_t keysym) const;
    bool grab(std::uint8_t keycode, std::uint16_t modifiers);
    void ungrab(std::uint8_t keycode, std::uint16_t modifiers);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    QList<Entry> m_entries;
    std::uint16_t m_lastId = 0;
};

} // namespace aurevant
