#pragma once

#include "base/commands.h"
#include "base/messages.h"
#include "base/stationfacts.h"
#include "playback/playbackview.h"
#include "recording/recordingview.h"

#include <QMenu>
#include <QPoint>
#include <QRect>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QSlider;

namespace aurevant {

class Clock;
class CommandActions;
class DigitTimeDisplay;
class FadeButton;
class NoticeBoard;
class NoticeLine;
class PlaybackController;
class RecordingController;
class Skin;
class SkinnedLabel;
class SkinnedSlider;
class SpectrumDisplay;
class ToggleIndicator;
class VisualRefresh;
class VuMeter;
struct Config;

// The skinned, shaped main window: the status and information labels, the time display, the
// meter, the sliders and the buttons, dragging and snapping, and the tray. It derives what it
// shows from the recorder's facts and playback's, and offers the commands through one QAction
// each (commandActions), which the application carries out; it also decides when the window may
// close. Owns its controls and its tray icon. Lives in the
// user-interface thread.
class MainWindow : public QWidget, public RecordingView, public PlaybackView, public UserMessages {
    Q_OBJECT
public:
    static constexpr QSize kDesignedSize{492, 259};
    static const QColor kRecordingColour;
    // A recording that gets no audio for this long says so instead of "Recording".
    static constexpr qint64 kNoAudioMs = 2000;
    // How long the file line says where a finished recording went.
    static constexpr int kSavedNoticeMs = 4000;
    // A 4-pixel gap between the format and the bitrate, whatever their widths.
    static constexpr int kLabelGap = 4;
    // The message line hangs below the skin's bottom edge, this high, while there are notices.
    static constexpr int kNoticeLineHeight = 18;
    static constexpr int kNoticeLineInset = 10;

    MainWindow(const Config& config, const Clock& clock);
    ~MainWindow() override;

    // The status line's text for a status index ("Ready", "Recording", ...).
    static QString statusText(RecorderStatus status);

    // The recorder whose time, file size and levels the window shows; not owned.
    void setRecorder(const RecordingController* recorder);
    // One action per command: the buttons, the window's keys and the tray menu trigger them.
    CommandActions& commandActions() { return *m_actions; }
    // Triggers the command's action when the facts of now enable it; false when it did not run.
    bool runCommand(Command command);
    QMenu& trayMenu() { return m_trayMenu; }
    // The player whose stream the window shows in play mode; not owned.
    void setPlayback(const PlaybackController* playback);
    // The stations' takes as they are now; the commands, the file line, the time and the status
    // follow them while one runs.
    void showStation(const StationFacts& station);
    const StationFacts& stationFacts() const { return m_station; }
    // The notices the message line shows; not owned.
    void setNoticeBoard(NoticeBoard& board);
    // The spectrum display's picture, by its stored number (anything unknown is the default).
    void setSpectrumMode(int index);
    int spectrumMode() const;
    // Decides whether a close may go on; the application runs its question and stops the
    // recording there. Without one the window always closes.
    void setCloseQuery(std::function<bool()> query) { m_closeQuery = std::move(query); }
    // Asked when the window is closed (not by the tray's Exit): true keeps the program running
    // with the window hidden in the tray, as it has to while a take or the schedule needs it.
    void setKeepRunningQuery(std::function<bool()> query) { m_keepRunningQuery = std::move(query); }
    // The tray's Exit: the close that ends the program (after the close query).
    void exitProgram();

    // Opens at the stored place, centred along an axis where that place is unusable.
    void placeAt(int storedX, int storedY);
    // The starting texts: empty file labels, "Ready" and a zero time.
    void showReady();
    void showFormatInfo();
    // What the Timer indicator's tooltip says below "Timer:ON" (the next recording); asked
    // whenever the tooltip is about to show and by `showTimerDetail`.
    void setTimerDetail(std::function<QString()> detail) { m_timerDetail = std::move(detail); }
    void showTimerDetail();
    // What is recorded ("Default output", a device, an application): named beside the title, a
    // click there asks for the source's settings, and told in the format line's tips.
    void showSource(const QString& source);
    // The encoder of FLAC files writes in its own rhythm, so no size is shown while it is chosen.
    void setFileSizeShown(bool shown);
    // Sizes the window to the skin's outline and gives it that shape.
    void applySkinShape();
    void setShape(const QImage& picture);
    void setRecordLevel(int position);
    int recordLevel() const;
    // The mix's balance (-100 computer only, 100 microphone only), shown while a mix records.
    void setBalance(int balance);
    void setStayOnTop(bool onTop);
    // The tray icon's menu and clicks, and the 20 ms refresh.
    void startRefreshing();
    // Shows the window, or hides it to the tray when `minimised`.
    void showAtStart(bool minimised);

    void minimiseToTray();
    void restoreFromTray();
    // Comes back from the tray or the taskbar and to the front (a second start asks for this).
    void bringToFront();
    bool closed() const { return m_closed; }
    // The status line says "No audio": no sound server answers, or a recording gets no audio.
    bool showsNoAudio() const { return m_showingNoAudio; }

    VisualRefresh& visualRefresh() { return *m_refresh; }
    QString trayToolTip() const { return m_tray.toolTip(); }
    // Whether the computer is kept from sleeping for the recording, as the tray's tooltip tells.
    enum class AwakeHold { None, Held, Refused };
    void showAwakeHold(AwakeHold hold);
    bool trayIconShown() const { return m_tray.isVisible(); }

    // The status line, the file line, the time, the level slider in play mode and the commands'
    // enabled states, from the recorder's facts and playback's.
    void showRecorderState();

    // RecordingView
    void recorderChanged() override { showRecorderState(); }
    QString askSaveFileName(const QString& filter, const QString& defaultExtension, const QString& folder,
        const QString& suggestedName) override;
    void recordingFinished(const QString& path) override;
    void fileOpened(const QString& path) override { emit recordingOpened(path); }

    // PlaybackView
    QString askOpenFileName(const QString& filter, const QString& folder) override;
    void resetPlaybackDisplay(bool clearSpectrum) override;

    // UserMessages
    void showMessage(Icon icon, const QString& caption, const QString& text) override;
    bool askYesNo(Icon icon, const QString& caption, const QString& text) override;

signals:
    // The recorder's state, or the file it names, changed, or the status line began or ceased to
    // say "No audio".
    void statusShown();
    // The VOX indicator was clicked: the settings at the Splitter page.
    void splitterSettingsRequested();
    // The source's name was clicked: the settings at the Source page.
    void sourceSettingsRequested();
    // The user moved the level slider.
    void recordLevelChanged(int position);
    // The user moved the balance of the mix that records.
    void balanceChanged(int balance);
    // The user moved the position slider, 0..100.
    void positionChanged(int percent);
    // Nothing is shown, and nothing waits for sound or a resumed pause, so the capture may hand
    // over fewer, larger blocks.
    void captureMayRelaxChanged(bool mayRelax);
    // Whether the capture is needed at all (see VisualRefresh).
    void captureNeededChanged(bool needed);
    // The user clicked the spectrum display to its next picture.
    void spectrumModeChanged(int index);
    // The close was allowed; emitted before the window goes away.
    void closing();
    void recordingClosed(const QString& path);
    void recordingOpened(const QString& path);
    // The window goes to the tray or the taskbar; the recording browser goes with it.
    void minimising();
    // A close hid the window and the program runs on (see setKeepRunningQuery).
    void keptRunning();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    // The skin's shape, with the message line below it while there are notices.
    void fitShape();
    void checkWhetherAudioArrives();
    void updateTrayToolTip();
    void showWhereSaved(const QString& path);
    void showStatus(RecorderStatus status);
    void showFileName(const QString& text, const QString& hint);
    // The button follows the command's action and triggers it.
    void bindButton(FadeButton* button, Command command);
    void showWhetherAudioArrives(const RecordingController& recorder, qint64 now);
    void setLabel(SkinnedLabel* label, const QString& text, const QColor& colour);
    void buildTrayMenu();
    void enableTrayCommands();
    // Shown and not minimised.
    bool windowShown() const;
    void toggleFromTray();
    void updateTrayIconVisibility();
    FadeButton* makeButton(const char* name, int face, const QString& icon, const QString& text, const QRect& geometry,
        const QString& hint, bool record = false);
    QRect workArea() const;
    QWidget* messageParent();
    // A modal box with the given standard buttons; the button pressed.
    int runMessageBox(Icon icon, const QString& caption, const QString& text, int buttons);

    const Config& m_config;
    const Clock& m_clock;
    const RecordingController* m_recorder = nullptr;
    StationFacts m_station;
    bool m_showingNoServer = false; // the "No audio" shown is the wait for a server at start
    NoticeLine* m_noticeLine = nullptr;
    const NoticeBoard* m_notices = nullptr;
    QImage m_shapePicture;
    std::function<bool()> m_closeQuery;
    std::function<bool()> m_keepRunningQuery;
    bool m_exiting = false;
    std::function<QString()> m_timerDetail;
    std::unique_ptr<Skin> m_skin;

    FadeButton* m_startButton = nullptr;
    FadeButton* m_pauseButton = nullptr;
    FadeButton* m_stopButton = nullptr;
    FadeButton* m_playButton = nullptr;
    FadeButton* m_folderButton = nullptr;
    SkinnedLabel* m_fileNameLabel = nullptr;
    SkinnedLabel* m_statusLabel = nullptr;
    SkinnedLabel* m_fileSizeLabel = nullptr;
    SkinnedLabel* m_formatLabel = nullptr;
    SkinnedLabel* m_sourceLabel = nullptr;
    SkinnedLabel* m_bitrateLabel = nullptr;
    SkinnedLabel* m_sampleRateLabel = nullptr;
    SkinnedLabel* m_channelsLabel = nullptr;
    ToggleIndicator* m_voxIndicator = nullptr;
    ToggleIndicator* m_timerIndicator = nullptr;
    DigitTimeDisplay* m_timeDisplay = nullptr;
    VuMeter* m_vuMeter = nullptr;
    SkinnedSlider* m_levelSlider = nullptr;
    SkinnedSlider* m_positionSlider = nullptr;
    QSlider* m_balanceSlider = nullptr;
    SpectrumDisplay* m_spectrum = nullptr;
    QSystemTrayIcon m_tray;
    QMenu m_trayMenu;
    CommandActions* m_actions = nullptr;
    const PlaybackController* m_playback = nullptr;
    RecorderStatus m_shownStatus = RecorderStatus::Ready;
    QString m_shownFile;
    bool m_showingPlayback = false;
    QAction* m_showHideAction = nullptr;
    std::unique_ptr<VisualRefresh> m_refresh;

    bool m_dragging = false;
    QPoint m_grabGlobal;
    QPoint m_grabWindow;
    bool m_closed = false;
    bool m_minimising = false;
    bool m_showingNoAudio = false;
    QString m_trayTimeShown;
    AwakeHold m_awakeHold = AwakeHold::None;
    QString m_fileText;
    QTimer m_savedNotice;
};

} // namespace aurevant
