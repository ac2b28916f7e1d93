#pragma once

#include "desktop/desktopactions.h"
#include "settingswindow/updatecheck.h"

#include <QDialog>
#include <QStringList>

#include "base/sourcechoice.h"

#include <cstdint>
#include <functional>
#include <vector>

class QListWidget;
class QStackedWidget;

namespace aurevant {

class AboutPage;
class Clock;
class FormatPage;
class GeneralPage;
class ShortcutsPage;
class SourcePage;
class SplitterPage;
class UserMessages;
struct Config;

// The "Settings" window: a list of pages on the left (General, Format, Splitter, About), the page
// on the right and "&Close". Every control writes the settings record as it is changed, as a
// desktop's settings window does; closing the window, however it is closed, has them saved. It
// also checks for a newer version. Created once at start, shown without being modal. Lives in the
// user-interface thread.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    // The pages, in the order of the list.
    enum class Page { General, Format, Source, Splitter, Shortcuts, About };

    SettingsWindow(Config& config, QStringList& nameExpressions, const Clock& clock, UserMessages& messages,
        DesktopActions desktop = DesktopActions(), QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // Shows the settings record and applies what takes effect at once: the main window goes on
    // top and the hotkeys are released when the settings say so (through the signals). The
    // autostart entry is written only when the user clicks its box.
    void loadSettings();
    void setRecordingRate(std::uint32_t sampleRate);
    // How the global shortcuts reach the program, for the Shortcuts page.
    void setShortcutMechanism(const QString& text);
    // Shows the source setting again after it was changed from outside (the command line).
    void showSourceSetting();
    // Where the Source page learns what can be recorded; called on a pool thread.
    void setSourceOptionsProvider(std::function<std::vector<SourceOption>()> provider);
    // Where the Splitter page's "Use current level" reads the peak heard now; on this thread.
    void setCurrentLevelSource(std::function<int()> currentLevel);
    void showAndRaise();
    // Shows the window at the given page.
    void showPage(Page page);
    // Asks the project's server for the newest version. A quiet check says something only when
    // there is a newer one; a manual one also when there is none or the check failed.
    void checkForUpdates(bool manual);
    // For a test's own server.
    UpdateCheck& updateCheck() { return m_updateCheck; }

signals:
    void stayOnTopChanged(bool onTop);
    void hotkeysDisabledChanged(bool disabled);
    // A global shortcut's combination was changed (stored in the settings record already).
    void shortcutsChanged();
    // VOX or the split by time was switched.
    void splittingChanged();
    // The codec or its quality was changed (stored in the settings record already).
    void formatChanged();
    // The Source page changed what to record (stored in the settings record already).
    void sourceChanged();
    void replayChanged();
    // The mix's balance changed; the capture takes it at once.
    void balanceChanged();
    // The window was closed (by "&Close", Esc or the title bar), or Ok was pressed in the naming
    // rules: time to save the settings.
    void settingsStored();

protected:
    void done(int result) override;

private:
    void reportUpdate(UpdateCheck::Outcome outcome, const QString& offeredVersion);

    Config& m_config;
    UserMessages& m_messages;
    DesktopActions m_desktop;
    UpdateCheck m_updateCheck;
    bool m_manualCheck = false;
    QListWidget* m_navigation = nullptr;
    QStackedWidget* m_pages = nullptr;
    GeneralPage* m_general = nullptr;
    ShortcutsPage* m_shortcuts = nullptr;
    FormatPage* m_format = nullptr;
    SourcePage* m_source = nullptr;
    SplitterPage* m_splitter = nullptr;
    AboutPage* m_about = nullptr;
};

} // namespace aurevant
