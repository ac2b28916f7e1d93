#pragma once

#include "base/messages.h"
#include "mainwindow/audiosource.h"
#include "recording/recordingcontroller.h"
#include "recording/recordingview.h"

#include <QMenu>
#include <QPoint>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class Clock;
class QSessionManager;
class Skin;
class SkinnedSlider;
class ToggleIndicator;
class HotkeyRegistry;
class DigitTimeDisplay;
class FadeButton;
class SkinnedLabel;
class VuMeter;
struct Config;

// What the main window takes from outside, so that tests can give their own.
struct MainWindowServices {
    // Creates the capture source, which lists the sound devices.
    std::function<std::unique_ptr<AudioSource>(UserMessages&)> createSource = &createDefaultOutputSource;
    // The settings file's name in the data folder.
    QString settingsFileName = QStringLiteral("quorin.xml");
};

// The skinned, shaped main window and the program's life cycle around it: start-up in its fixed
// order, the status and information labels, dragging and snapping, the tray, the global hotkeys
// and closing with the settings saved. Owns the recording controller, the capture source and every
// control; shows the controller's messages and dialogs. Lives in the user-interface thread.
class MainWindow : public QWidget, public RecordingView, public UserMessages {
    Q_OBJECT
public:
    using Services = MainWindowServices;

    enum HotkeyCommand { HotStart, HotPause, HotStop, HotSettings, HotHelp, HotBrowser, HotPlay, kHotkeyCount };
    static constexpr std::array<std::uint32_t, kHotkeyCount> kHotkeys{49234, 49237, 49235, 49231, 49224, 49222, 49232};
    static constexpr QSize kDesignedSize{492, 259};
    static const QColor kRecordingColour;

    MainWindow(Config& config, const Clock& clock, Services services = Services());
    ~MainWindow() override;

    // The creation steps. False when the program has to end (no sound device at all).
    bool startUp();
    // Shows the window, or hides it to the tray when the settings ask for that.
    void showAtStart();

    RecordingController& controller() { return *m_controller; }
    AudioSource* source() const { return m_source.get(); }

    void showStatus(int index) override;
    void showFormatInfo();
    void setShape(const QImage& picture);
    void registerHotkeys();
    void unregisterHotkeys();
    std::uint16_t hotkeyId(HotkeyCommand command) const { return m_hotkeyIds[command]; }

    void minimiseToTray();
    void restoreFromTray();
    void minbuttonClick();
    void ExitButtonClick() { close(); }
    void setbuttonClick() { emit settingsRequested(); }
    void schedbuttonClick() { emit schedulerRequested(); }
    void folderbuttonClick() { emit browserRequested(); }
    void showHelp();
    void runHotkey(std::uint32_t hotkey, std::uint16_t index);
    // Comes back from the tray or the taskbar and to the front (a second start asks for this).
    void bringToFront();

    // Whether closing may go on; runs the closing question while recording or listening.
    bool confirmClose();
    // Closing asked for by the system (a quit signal): no question, as nobody may be there to
    // answer it; the file is finished and the settings saved.
    void closeWithoutQuestion();
    bool closed() const { return m_closed; }
    void commitData(QSessionManager& manager);

    // One pass of the visual refresh: time display, file size and VU meter.
    void refreshVisuals();

    // RecordingView
    void setButtonEnabled(Button button, bool enabled) override;
    void showFileName(const QString& text, const QString& hint) override;
    void setTimeText(const QString& text) override;
    void setRecordLevelSlider(int position) override;
    QString askSaveFileName(const QString& filter, const QString& defaultExtension, const QString& folder) override;
    void stopPlayback() override { }
    void setPlaybackPaused(bool) override { }
    void recordingFinished(const QString& path) override { emit recordingClosed(path); }

    // UserMessages
    void showMessage(Icon icon, const QString& caption, const QString& text) override;
    bool askYesNo(Icon icon, const QString& caption, const QString& text) override;

signals:
    void settingsRequested();
    void schedulerRequested();
    void browserRequested();
    void playRequested();
    void recordingClosed(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void setLabel(SkinnedLabel* label, const QString& text, const QColor& colour);
    FadeButton* makeButton(const char* name, int face, const QString& icon, const QString& text, const QRect& geometry,
        const QString& hint, bool record = false);
    void saveAndRelease();
    QRect workArea() const;

    Config& m_config;
    const Clock& m_clock;
    Services m_services;
    std::unique_ptr<RecordingController> m_controller;
    std::unique_ptr<AudioSource> m_source;
    std::unique_ptr<Skin> m_skin;
    std::unique_ptr<HotkeyRegistry> m_hotkeys;
    std::array<std::uint16_t, kHotkeyCount> m_hotkeyIds{};

    FadeButton* m_startButton = nullptr;
    FadeButton* m_pauseButton = nullptr;
    FadeButton* m_stopButton = nullptr;
    FadeButton* m_playButton = nullptr;
    FadeButton* m_folderButton = nullptr;
    SkinnedLabel* m_fileNameLabel = nullptr;
    SkinnedLabel* m_statusLabel = nullptr;
    SkinnedLabel* m_fileSizeLabel = nullptr;
    SkinnedLabel* m_formatLabel = nullptr;
    SkinnedLabel* m_bitrateLabel = nullptr;
    SkinnedLabel* m_sampleRateLabel = nullptr;
    SkinnedLabel* m_channelsLabel = nullptr;
    ToggleIndicator* m_voxIndicator = nullptr;
    ToggleIndicator* m_timerIndicator = nullptr;
    DigitTimeDisplay* m_timeDisplay = nullptr;
    VuMeter* m_vuMeter = nullptr;
    SkinnedSlider* m_levelSlider = nullptr;
    SkinnedSlider* m_positionSlider = nullptr;
    QSystemTrayIcon m_tray;
    QMenu m_trayMenu;
    QTimer m_refreshTimer;

    bool m_dragging = false;
    QPoint m_grabGlobal;
    QPoint m_grabWindow;
    bool m_closed = false;
    bool m_forceClose = false;
    bool m_minimising = false;
    int m_lastThreshold = -1;
    bool m_lastVoxShown = false;
};
