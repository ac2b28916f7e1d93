#pragma once

namespace aurevant {

// What the user can ask for by a button, a key of the window, a global hotkey, the tray menu or
// the command line. The first seven have a global hotkey each, in this order.
enum class Command { Record, Pause, Stop, Settings, Help, Browser, Play, Scheduler };
constexpr int kHotkeyCommands = 7;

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
