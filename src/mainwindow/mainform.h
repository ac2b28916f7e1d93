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
class TIceSlider;
class TTrigger;
class THotKeyManager;
class Tbmptimedisplay;
class TiceBtn;
class TiceLabel;
class iceVUmeter;
struct Config;

// What the main window takes from outside, so that tests can give their own.
struct MainFormServices {
    // Creates the capture source, which lists the sound devices.
    std::function<std::unique_ptr<AudioSource>(UserMessages&)> createSource = &createPulseAudioSource;
    // The settings file's name in the data folder.
    QString settingsFileName = QStringLiteral("quorin.xml");
};

// The skinned, shaped main window and the program's life cycle around it: start-up in its fixed
// order, the status and information labels, dragging and snapping, the tray, the global hotkeys
// and closing with the settings saved. Owns the recording controller, the capture source and every
// control; shows the controller's messages and dialogs. Lives in the user-interface thread.
class TMainForm : public QWidget, public RecordingView, public UserMessages {
    Q_OBJECT
public:
    using Services = MainFormServices;

    enum HotKeyCommand { HotStart, HotPause, HotStop, HotSettings, HotHelp, HotBrowser, HotPlay, kHotKeyCount };
    static constexpr std::array<std::uint32_t, kHotKeyCount> kHotKeys{49234, 49237, 49235, 49231, 49224, 49222, 49232};
    static constexpr QSize kDesignedSize{492, 259};
    static const QColor kRecordingColour;

    TMainForm(Config& config, const Clock& clock, Services services = Services());
    ~TMainForm() override;

    // The creation steps. False when the program has to end (no sound device at all).
    bool FormCreate();
    // Shows the window, or hides it to the tray when the settings ask for that.
    void showAtStart();

    RecordingController& controller() { return *m_controller; }
    AudioSource* source() const { return m_source.get(); }

    void ShowStatus(int index) override;
    void showinfo();
    void setshape(const QImage& picture);
    void loadhotkeys();
    void closehotkeys();
    std::uint16_t hotkeyId(HotKeyCommand command) const { return m_hotkeyIds[command]; }

    void ApplicationEvents1Minimize();
    void TrayIcon1Click();
    void minbuttonClick();
    void ExitButtonClick() { close(); }
    void setbuttonClick() { emit settingsRequested(); }
    void schedbuttonClick() { emit schedulerRequested(); }
    void folderbuttonClick() { emit browserRequested(); }
    void HelpClick();
    void HotKeyManager1HotKeyPressed(std::uint32_t hotkey, std::uint16_t index);
    // Comes back from the tray or the taskbar and to the front (a second start asks for this).
    void bringToFront();

    // Whether closing may go on; runs the closing question while recording or listening.
    bool FormCloseQuery();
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
    void setLabel(TiceLabel* label, const QString& text, const QColor& colour);
    TiceBtn* makeButton(const char* name, int face, const QString& icon, const QString& text, const QRect& geometry,
        const QString& hint, bool record = false);
    void FormClose();
    QRect workArea() const;

    Config& m_config;
    const Clock& m_clock;
    Services m_services;
    std::unique_ptr<RecordingController> m_controller;
    std::unique_ptr<AudioSource> m_source;
    std::unique_ptr<Skin> m_skin;
    std::unique_ptr<THotKeyManager> m_hotkeys;
    std::array<std::uint16_t, kHotKeyCount> m_hotkeyIds{};

    TiceBtn* m_start = nullptr;
    TiceBtn* m_pause = nullptr;
    TiceBtn* m_stop = nullptr;
    TiceBtn* m_play = nullptr;
    TiceBtn* m_folder = nullptr;
    TiceLabel* m_fname = nullptr;
    TiceLabel* m_fstatus = nullptr;
    TiceLabel* m_ffile = nullptr;
    TiceLabel* m_dformat = nullptr;
    TiceLabel* m_dbitrate = nullptr;
    TiceLabel* m_dsamplerate = nullptr;
    TiceLabel* m_dmode = nullptr;
    TTrigger* m_dvox = nullptr;
    TTrigger* m_dtimer = nullptr;
    Tbmptimedisplay* m_timebox = nullptr;
    iceVUmeter* m_vumeter = nullptr;
    TIceSlider* m_volumemain = nullptr;
    TIceSlider* m_slider = nullptr;
    QSystemTrayIcon m_tray;
    QMenu m_popup;
    QTimer m_tmrvisual;

    bool m_dragging = false;
    QPoint m_grabGlobal;
    QPoint m_grabWindow;
    bool m_closed = false;
    bool m_forceClose = false;
    bool m_minimising = false;
    int m_lastVuVox = -1;
    bool m_lastVuActive = false;
};
