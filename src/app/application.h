#pragma once

#include "base/commands.h"
#include "base/stationfacts.h"
#include "capture/audiosource.h"
#include "playback/playbackcontroller.h"
#include "settings/config.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QSessionManager;

namespace aurevant {

class AfterRecordingProgram;
class Clock;
class HotkeyRegistry;
class DesktopNotifier;
class MainWindow;
class PortalShortcuts;
class NoticeBoard;
class NoticeMessages;
class PlaybackController;
class PlayerWatcher;
class RecordingBrowser;
class RecordingController;
struct ReplaySaved;
class SchedulerEngine;
class ScheduleTimer;
class SchedulerWindow;
class SettingsWindow;
class SleepInhibitor;
class StationTakes;
class TakeAlarms;
class UserMessages;
class WindowMessages;

// What the application takes from outside, so that tests can give their own.
struct ApplicationSeams {
    // Creates the capture source, which lists the sound devices.
    std::function<std::unique_ptr<AudioSource>(UserMessages&)> createSource = &createSoundServerSource;
    // Where message boxes go; null for the main window's own boxes.
    UserMessages* messages = nullptr;
    // Asked to keep the computer awake while recording: the desktop portal, else logind.
    std::function<QDBusConnection()> sessionBus = &QDBusConnection::sessionBus;
    std::function<QDBusConnection()> systemBus = &QDBusConnection::systemBus;
};

// The one place where the program is put together: loads the settings, the schedule and the
// naming expressions, creates the main window, the capture source, the recording controller and
// the scheduler engine, the settings and scheduler windows and the recording browser, connects them, runs the global
// hotkeys, and at the end saves the three files and releases the sound server. Owns everything it creates. Lives in the
// user-interface thread; `main` creates one.
class Application : public QObject, public CommandTable {
    Q_OBJECT
public:
    static constexpr const char* kSettingsFile = "quorin.xml";
    static constexpr const char* kEventsFile = "events.xml";
    static constexpr const char* kNamesFile = "names.xml";

    explicit Application(const Clock& clock, ApplicationSeams seams = ApplicationSeams());
    ~Application() override;

    // Opens the sound server, reads the files and connects everything. False when the program
    // has to end: no sound device at all, or a quit signal came during the start.
    bool start();
    // Shows the main window, or hides it to the tray when the settings ask for that. Started for
    // the schedule (--scheduled), it shows only the tray icon.
    void showAtStart(bool forSchedule = false);

    Config& config() { return m_config; }
    MainWindow& mainWindow() { return *m_window; }
    RecordingController& recorder() { return *m_recorder; }
    SchedulerEngine& scheduler() { return *m_scheduler; }
    // Made at the first call.
    SettingsWindow& settingsWindow();
    PlaybackController& playback() { return *m_playback; }
    const PlaybackController& playback() const { return *m_playback; }
    SchedulerWindow& schedulerWindow() { return *m_schedulerWindow; }
    // Made at the first call.
    RecordingBrowser& browser();
    AudioSource* source() const { return m_source.get(); }
    // The stations' takes as the window shows them: the newest take's file, size and time.
    StationFacts stationFacts() const;
    const NoticeBoard& notices() const { return *m_notices; }
    const TakeAlarms& takeAlarms() const { return *m_alarms; }
    const SleepInhibitor* sleepInhibitor() const { return m_sleepInhibitor.get(); }
    const QStringList& nameExpressions() const { return m_nameExpressions; }

    // Takes the global shortcuts of the settings: through the desktop's portal on Wayland where it
    // offers them, else as X11 grabs. A second registration of the same combinations would fail,
    // so this first releases them.
    void registerHotkeys();
    void unregisterHotkeys();
    // 0 while the command's combination is not registered.
    std::uint16_t hotkeyId(Command command) const { return m_hotkeyIds[static_cast<std::size_t>(command)]; }

    bool isCommandEnabled(Command command) const override;
    bool runCommand(Command command) override;
    // A mark titled `title` (numbered when empty), as the Mark command sets one; false when Mark
    // is not enabled now.
    bool mark(const QString& title);
    // A command from outside the window (the command line of another start): Record, Pause or
    // Stop, the same as the window's button, and only while that button is enabled.
    bool runButtonCommand(Command command);

    // Saves the last `seconds` the replay buffer kept as a file named as a take's, while whatever
    // records goes on, and tells the user in a notice how that went; `done`, when given, also gets
    // the outcome. False, with a notice, while the replay buffer is off.
    bool saveLast(int seconds, std::function<void(const ReplaySaved& result)> done = {});

    // What to record from, kept as the setting (and saved). A take that runs keeps its source;
    // the choice applies when it ends.
    void chooseSource(const SourceChoice& choice);

    // A second start asked this one to come forward.
    void bringToFront();
    // Closing asked for by the system (a quit signal, a logout): no question and no message box,
    // as nobody may be there to answer it; the file is finished and the files saved, and a
    // failure to save goes to standard error. During the start it ends the start.
    void closeWithoutQuestion();
    bool quitRequested() const { return m_closingWithoutQuestion; }
    // The session manager's question before log-off or shut-down.
    void commitData(QSessionManager& manager);

signals:
    // The source that records changed, and with it what the window names it.
    void sourceShown();
    // A station's take started, was asked to stop, changed its file or ended.
    void stationsChanged();
    // An alarm of the take (see TakeAlarms), for the session bus.
    void alarmRaised(const QString& kind, const QString& text);

private:
    PlaybackHost playbackHost();
    // The file a recording writes now; empty when none.
    QString recordingFile() const;
    UserMessages& messages();
    // Makes the boxes of a window yet to be created (the tests' messages where they give them).
    UserMessages& windowMessages(std::unique_ptr<WindowMessages>& messages);
    // Where what records tells the user: the notices (or the tests' messages).
    UserMessages& recordingMessages();
    void connectMainWindow();
    void tellLostServer();
    // The alarms of a take: on the notice line, the desktop's notifications and the session bus.
    void watchUnattendedTakes();
    // What the settings window's load would apply at once, from the settings alone: the window
    // comes with its first use.
    void applyImmediateSettings();
    // The quiet update check, once, when the main window is first shown.
    void checkForUpdatesAtFirstShow();
    void connectPlayback();
    void createSchedulerWindow();
    // While the program is closed, the user's systemd (or the desktop's autostart) starts it for
    // the next event; the scheduler window says which.
    void setUpStartTimer();
    void keepStartTimerInStep();
    void createBrowser();
    // The computer does not sleep while a take runs or an event is due; the tray tells whether it can be
    // kept awake.
    void keepAwakeWhileRecording();
    void runHotkey(std::uint16_t id);
    void usePortalWhereOffered();
    // Tells the Shortcuts page how the shortcuts are taken, and which could not be.
    void showShortcutMechanism();
    void changeRecordLevel(int position);
    void showHelp();
    // Whether the main window may close; asks while recording or listening, then finishes the file.
    bool mayClose();
    // The window closed: keeps its place, saves the three files and releases the sound server.
    void saveAndRelease();
    // Writes the settings, the schedule and the naming rules: when the user commits a change, so
    // that a crash or a power cut loses nothing, and at exit.
    void saveFiles();
    void saveFile(const std::function<void()>& save);
    bool recorderBusy() const;
    // The scheduler is on and an event runs or starts later.
    bool eventsAhead() const;
    // A take, the replay buffer or the schedule needs the program while its window is closed.
    bool neededInTheBackground() const;
    // The source setting reaches the capture now, or when the take that runs ends.
    void applySourceChoice();
    void tellSourceNotPlaying();

    const Clock& m_clock;
    ApplicationSeams m_seams;
    Config m_config;
    QStringList m_nameExpressions;
    // What the recorder, the capture and the scheduler tell: a message line and the desktop's
    // notifications, never a box.
    std::unique_ptr<NoticeBoard> m_notices;
    std::unique_ptr<NoticeMessages> m_noticeMessages;
    std::unique_ptr<DesktopNotifier> m_notifier;
    // A station chosen as the source is recorded here, as it is sent; the capture records nothing of it.
    std::unique_ptr<StationTakes> m_stations;
    // The station's take that a scheduled event started; 0 when none.
    std::uint64_t m_scheduledStation = 0;
    StationFacts m_toldStation; // as stationsChanged told it last
    // Declared so that the source, which delivers blocks to the recorder, goes first, and the
    // window, which the recorder shows its state in, goes last.
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<RecordingController> m_recorder;
    std::unique_ptr<SchedulerEngine> m_scheduler;
    std::unique_ptr<PlaybackController> m_playback;
    std::unique_ptr<AudioSource> m_source;
    std::unique_ptr<HotkeyRegistry> m_hotkeys;
    // Null where the desktop's portal does not take the shortcuts.
    std::unique_ptr<PortalShortcuts> m_portal;
    enum class PortalState { Asking, Bound } m_portalState = PortalState::Asking;
    QString m_portalMissing;
    // The boxes of the settings and scheduler windows and the browser, declared before them.
    std::unique_ptr<WindowMessages> m_settingsMessages;
    std::unique_ptr<WindowMessages> m_schedulerMessages;
    std::unique_ptr<WindowMessages> m_browserMessages;
    std::unique_ptr<SettingsWindow> m_settingsWindow;
    std::unique_ptr<SchedulerWindow> m_schedulerWindow;
    std::unique_ptr<ScheduleTimer> m_startTimer;
    std::unique_ptr<RecordingBrowser> m_browser;
    std::unique_ptr<PlayerWatcher> m_players;
    std::unique_ptr<SleepInhibitor> m_sleepInhibitor;
    std::unique_ptr<AfterRecordingProgram> m_afterRecording;
    // What a take nobody watches needs told: declared last, as it reads the window, the recorder and the
    // scheduler.
    std::unique_ptr<TakeAlarms> m_alarms;
    std::array<std::uint16_t, kHotkeyCommands> m_hotkeyIds{};
    bool m_started = false;
    bool m_closingWithoutQuestion = false;
    // Closing the window while the program runs on is told once.
    bool m_toldKeptRunning = false;
    bool m_sourceChoicePending = false;
    bool m_toldNotPlaying = false;
};

} // namespace aurevant
