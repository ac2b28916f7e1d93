#pragma once

#include <QString>

#include <array>

namespace aurevant {

// What the user can ask for by a button, a key of the window, a global hotkey, the tray menu or
// the command line. The first nine have a global hotkey each, in this order.
enum class Command { Record, Pause, Stop, Settings, Help, Browser, Play, SaveLast, Mark, Scheduler };
constexpr int kHotkeyCommands = 9;

// The key combinations of those nine by default, in Qt's portable key-sequence text.
constexpr std::array<const char*, kHotkeyCommands> kDefaultShortcuts{
    "Ctrl+Alt+R", "Ctrl+Alt+U", "Ctrl+Alt+S", "Ctrl+Alt+O", "Ctrl+Alt+H", "Ctrl+Alt+F", "Ctrl+Alt+P", "Ctrl+Alt+L", "Ctrl+Alt+M"};
// Their names in the settings file and to the desktop's shortcut service.
constexpr std::array<const char*, kHotkeyCommands> kShortcutNames{
    "record", "pause", "stop", "settings", "help", "browser", "play", "savelast", "mark"};

inline std::array<QString, kHotkeyCommands> defaultShortcuts()
{
    std::array<QString, kHotkeyCommands> shortcuts;
    for (int i = 0; i < kHotkeyCommands; ++i)
        shortcuts[static_cast<std::size_t>(i)] = QString::fromLatin1(kDefaultShortcuts[static_cast<std::size_t>(i)]);
    return shortcuts;
}

// The one table of commands: whether a command would run now, and running it as its button or
// menu entry would. Every place that offers a command asks here, so none gates on its own.
class CommandTable {
public:
    virtual ~CommandTable() = default;
    // Record, Pause, Stop and Play while their buttons are enabled; the others always.
    virtual bool isCommandEnabled(Command command) const = 0;
    // Runs the command only while it is enabled; false when it did not run.
    virtual bool runCommand(Command command) = 0;
};

} // namespace aurevant
