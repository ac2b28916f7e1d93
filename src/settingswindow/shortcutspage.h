#pragma once

#include "base/commands.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QKeySequenceEdit;
class QLabel;

namespace aurevant {

struct Config;

// The "Shortcuts" page of the settings window: whether the seven commands have global shortcuts,
// their key combinations (one each, or none), and how the desktop takes them. A change is stored
// at once and told by the signals. Lives in the user-interface thread.
class ShortcutsPage : public QWidget {
    Q_OBJECT
public:
    explicit ShortcutsPage(Config& config, QWidget* parent = nullptr);

    void load();
    // How the shortcuts reach the program on this desktop, for the line under the list.
    void setMechanism(const QString& text);

signals:
    void hotkeysDisabledChanged(bool disabled);
    void shortcutsChanged();

private:
    void store(int command);
    void restoreDefaults();

    Config& m_config;
    QCheckBox* m_enabled = nullptr;
    std::array<QKeySequenceEdit*, kHotkeyCommands> m_editors{};
    QLabel* m_mechanism = nullptr;
};

} // namespace aurevant
