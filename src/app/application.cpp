#include "app/application.h"

#include "app/afterrecordingprogram.h"
#include "app/hotkeyregistry.h"
#include "app/portalshortcuts.h"
#include "app/sleepinhibitor.h"
#include "app/stationtakes.h"
#include "app/takealarms.h"
#include "base/clock.h"
#include "base/messages.h"
#include "browser/recordingbrowser.h"
#include "mainwindow/commandactions.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/noticeline.h"
#include "mainwindow/visualrefresh.h"
#include "mainwindow/windowmessages.h"
#include "notices/desktopnotifier.h"
#include "notices/noticeboard.h"
#include "playback/playbackcontroller.h"
#include "players/playerwatcher.h"
#include "recording/recordingcontroller.h"
#include "scheduler/schedulerengine.h"
#include "scheduler/scheduletimer.h"
#include "schedulerwindow/schedulerwindow.h"
#include "settings/scheduledevent.h"
#include "settings/schedulefiles.h"
#include "settings/settingsfile.h"
#include "settings/systemhelpers.h"
#include "settingswindow/settingswindow.h"
#include "writers/codectable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeySequence>
#include <QLocale>
#include <QSessionManager>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace aurevant {

namespace {

const QString kTitle = QStringLiteral("Aurevant");

// Messages kept while the program starts, told once the window is shown or stays hidden.
class HeldMessages final : public UserMessages {
public:
    struct Message {
        Icon icon;
        QString caption;
        QString text;
    };
    void showMessage(Icon icon, const QString& caption, const QString& text) override
    {
        held.push_back({icon, caption, text});
    }
    bool askYesNo(Icon, const QString&, const QString&) override { return false; }

    std::vector<Message> held;
};

// Runs `shown` once, when the window it watches is first seen: shown and not minimised (a start
// minimised without a tray puts it on the taskbar only). Goes with the window.
class FirstShowWatch final : public QObject {
public:
    FirstShowWatch(QWidget& window, std::function<void()> shown)
        : QObject(&window), m_window(window), m_shown(std::move(shown))
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        // Looked at after the change, and not inside the window's own event handling.
        if (event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange)
            QTimer::singleShot(0, this, &FirstShowWatch::look);
        return false;
    }

private:
    void look()
    {
        if (!m_shown || !m_window.isVisible() || m_window.isMinimized())
            return;
        m_window.removeEventFilter(this);
        std::exchange(m_shown, {})();
        deleteLater();
    }

    QWidget& m_window;
    std::function<void()> m_shown;
};

} // namespace

// The window and the recorder come first: every later step may show a message, and the recorder
// must exist before the source can deliver a block to it.
Application::Application(const Clock& clock, ApplicationSeams seams)
    : m_clock(clock), m_seams(std::move(seams)), m_notices(std::make_unique<NoticeBoard>()),
      m_noticeMessages(std::make_unique<NoticeMessages>(*m_notices)), m_notifier(std::make_unique<DesktopNotifier>()),
      m_window(std::make_unique<MainWindow>(m_config, m_clock)),
      m_recorder(std::make_unique<RecordingController>(m_config, *m_window, recordingMessages(), m_clock)),
      m_scheduler(std::make_unique<SchedulerEngine>(m_config, *m_recorder, m_clock, recordingMessages())),
      m_playback(std::make_unique<PlaybackController>(m_config, playbackHost(), *m_window, messages()))
{
    m_window->setRecorder(m_recorder.get());
    m_window->setPlayback(m_playback.get());
    m_stations = std::make_unique<StationTakes>(recordingMessages(), m_clock);
    connect(m_stations.get(), &StationTakes::changed, m_window.get(), [this] {
        const StationFacts now = stationFacts();
        m_window->showStation(now);
        // Its size and time, which change with every piece of the stream, the bus tells once a second.
        const bool changed = now.recording != m_toldStation.recording || now.stopping != m_toldStation.stopping ||
            now.file != m_toldStation.file;
        m_toldStation = now;
        if (changed)
            emit stationsChanged();
    });
    m_window->setNoticeBoard(*m_notices);
    m_window->setTimerDetail([this] { return m_scheduler->nextStartText(); });
    m_notices->setDesktopNotifier(m_notifier.get(),
        [this] { return m_config.notifyWhileShown || !m_window->isVisible() || m_window->isMinimized(); });
    m_afterRecording = std::make_unique<AfterRecordingProgram>(m_config, recordingMessages());
    m_recorder->setFileKept([this](const QString& path) { m_afterRecording->fileFinished(path); });
    watchUnattendedTakes();
}

void Application::watchUnattendedTakes()
{
    TakeAlarms::Inputs inputs;
    inputs.facts = [this] { return m_recorder->facts(); };
    inputs.scheduledEnd = [this]() -> std::optional<QDateTime> {
        const int position = m_scheduler->currentEvent();
        if (!m_recorder->scheduled() || position < 0)
            return std::nullopt;
        return fromOleDate(m_scheduler->eventAt(position).stopDate);
    };
    // The window's own rule for "No audio"; it began when the last audio came.
    inputs.noAudioSince = [this]() -> std::optional<QDateTime> {
        if (!m_window->showsNoAudio())
            return std::nullopt;
        const QDateTime now = m_clock.now();
        if (m_recorder->waitingForServer())
            return now;
        return now.addMSecs(-std::max<qint64>(0, m_clock.monotonicMs() - m_recorder->lastAudioTime()));
    };
    m_alarms = std::make_unique<TakeAlarms>(*m_notices, m_clock, std::move(inputs));
    m_recorder->setEventSeen([this](const RecorderEvent& event) { m_alarms->recorderTold(event); });
    connect(m_window.get(), &MainWindow::statusShown, m_alarms.get(), &TakeAlarms::checkSource);
    connect(m_window.get(), &MainWindow::statusShown, m_alarms.get(), &TakeAlarms::followTake);
    connect(m_alarms.get(), &TakeAlarms::alarmRaised, this, &Application::alarmRaised);
}

// An application that ends without its window closing (start-up ended early) saves nothing.
Application::~Application()
{
    // The alarms go first; what the recorder still reports meanwhile is not for them.
    m_recorder->setEventSeen({});
    m_recorder->setCaptureState(nullptr);
    m_source.reset();
}

// Each window's boxes belong to it, never to the main window.
UserMessages& Application::windowMessages(std::unique_ptr<WindowMessages>& messages)
{
    messages = std::make_unique<WindowMessages>();
    return m_seams.messages ? *m_seams.messages : *messages;
}

UserMessages& Application::messages()
{
    // Messages passed in with the seams take the place of both kinds, the window's here and the
    // notice board's below.
    return m_seams.messages ? *m_seams.messages : *m_window;
}

// The constructor calls this while it builds the recorder and the scheduler, so m_noticeMessages
// has to exist before them.
UserMessages& Application::recordingMessages()
{
    return m_seams.messages ? *m_seams.messages : *m_noticeMessages;
}

bool Application::start()
{
    // Without a sound server (not running yet, or slow at login) the program starts all the same
    // and the capture waits for one.
    m_source = m_seams.createSource(recordingMessages());
    if (!m_source) {
        messages().showMessage(UserMessages::Icon::Information, tr("Sound card enumeration error!"),
            tr("Can not find any sound card\r\n"
               "Please check that the sound server (PulseAudio or PipeWire) is running"));
        return false;
    }
    m_recorder->setCaptureState(m_source.get());
    connect(m_window.get(), &MainWindow::captureMayRelaxChanged, this, [this](bool mayRelax) {
        // Only a window that cannot be seen lets the capture relax, and nobody reads its meter.
        m_recorder->setShortTermLoudnessShown(!mayRelax);
        if (m_source)
            m_source->setRelaxed(mayRelax);
    });
    connect(m_window.get(), &MainWindow::captureNeededChanged, this, [this](bool needed) {
        if (m_source)
            m_source->setIdle(!needed && m_config.replayMinutes == 0);
    });
    // Whatever starts a recording (a button, a key, the command line, the scheduler) finds the
    // capture open.
    m_recorder->setBeforeStart([this] {
        // A file playing gives way to a recording (the scheduler's: a user's Record is off then).
        if (m_playback->playing())
            m_playback->stop();
        if (!m_source)
            return;
        m_source->setIdle(false);
        // Should the start come to nothing, the window's pass lets the capture go again.
        m_window->visualRefresh().wake();
        // A source chosen during the last take, which ended without a file.
        if (m_sourceChoicePending)
            applySourceChoice();
    });
    // A station is recorded as it is sent, by a take of its own, whoever starts it: the capture
    // records none of it.
    m_recorder->setTakenElsewhere([this] {
        if (m_config.source.kind != SourceChoice::Kind::Stream)
            return false;
        // As a take of the capture: the music folder while the output folder does not exist.
        const QString& folder = m_config.outputFolder;
        const std::uint64_t id =
            m_stations->start(m_config.source.url, QFileInfo(folder).isDir() ? folder : musicFolder());
        if (m_recorder->scheduled())
            m_scheduledStation = id;
        return true;
    });

    // The settings name the data folder that holds the other two files.
    // A damaged file holds nothing up (no box before the window, the bus and the schedule): the
    // start goes on with the defaults and the notice line says so.
    HeldMessages fileMessages;
    loadSettings(QLatin1String(kSettingsFile), m_config, fileMessages);
    loadEvents(m_config.dataFolder + QLatin1String(kEventsFile), m_scheduler->events(), m_config.eventCount,
        fileMessages);
    m_scheduler->reschedule();
    loadNames(m_config.dataFolder + QLatin1String(kNamesFile), m_nameExpressions, fileMessages);
    if (!fileMessages.held.empty()) {
        QTimer::singleShot(0, this, [this, held = std::move(fileMessages.held)] {
            for (const HeldMessages::Message& message : held)
                recordingMessages().showMessage(message.icon, message.caption, message.text);
        });
    }
    // A quit signal taken while starting: what was read is saved as at any exit (a damaged file
    // was set aside first).
    if (m_closingWithoutQuestion) {
        saveFiles();
        return false;
    }

    m_window->placeAt(m_config.windowX, m_config.windowY);
    m_recorder->setRecordingFormat(makePcmFormat(static_cast<std::uint32_t>(m_source->sampleRate()), 2));
    m_recorder->setReplayMinutes(m_config.replayMinutes);

    m_hotkeys = std::make_unique<HotkeyRegistry>();
    connect(m_hotkeys.get(), &HotkeyRegistry::hotkeyPressed, this,
        [this](std::uint32_t, std::uint16_t id) { runHotkey(id); });
    usePortalWhereOffered();
    if (!m_config.hotkeysDisabled)
        registerHotkeys();
    else
        showShortcutMechanism();

    connectMainWindow();
    connectPlayback();
    m_window->showReady();
    m_window->setSpectrumMode(m_config.spectrumMode);

    applyImmediateSettings();
    createBrowser();
    createSchedulerWindow();
    setUpStartTimer();
    keepAwakeWhileRecording();
    // From here the capture writes its ring, ten batches a second (two while the window is
    // hidden), whether or not anything is recorded; the recorder reads it from its attachment on.
    m_source->setChoice(m_config.source);
    m_source->open(m_recorder->recordingFormat());
    m_window->showSource(m_source->sourceDescription());
    tellLostServer();
    // The recorder reads the capture on a thread of its own, so that nothing this thread does
    // (a message box, a slow disk, a long redraw) holds up a recording.
    if (AudioSource::CapturedAudio captured = m_source->capturedAudio(); captured.ring)
        m_recorder->attachCapture(std::move(captured.ring), std::move(captured.wakeUp), std::move(captured.tracks));
    // What the players on the session bus play names and tags the takes, and a change of track
    // ends a take when the user wants it so (the recorder asks its settings).
    m_players = std::make_unique<PlayerWatcher>(QDBusConnection::sessionBus());
    m_source->setRecordedProcessesHandler([this](const QSet<quint32>& processIds) {
        if (m_players)
            m_players->setRecordedProcesses(processIds);
    });
    m_source->setPlayingHandler([this](bool) {
        tellSourceNotPlaying();
        emit sourceShown();
    });
    connect(m_window.get(), &MainWindow::statusShown, this, &Application::tellSourceNotPlaying);
    QObject::connect(m_players.get(), &PlayerWatcher::currentTrackChanged, m_players.get(),
        [this](const TrackTags& track) { m_recorder->setTrack(track); });
    // The player tells a new track as it writes its first samples, and they are heard once what
    // it had queued has played: the cut goes there, at the audio captured now and that much later.
    QObject::connect(m_players.get(), &PlayerWatcher::trackChanged, m_players.get(), [this](const TrackTags& track) {
        const std::uint64_t capturedAt = m_recorder->capturedPosition();
        m_source->measureHeardDelay(m_players->followedProcessId(), capturedAt,
            [this, track, capturedAt](int heardLaterMs) { m_recorder->trackChanged(track, capturedAt, heardLaterMs); });
    });

    m_window->showFormatInfo();
    m_window->setRecordLevel(m_config.recordLevel);
    m_source->setLevel(m_window->recordLevel());
    m_window->setBalance(m_config.source.balance);
    m_source->setBalance(m_config.source.balance);
    m_window->applySkinShape();
    m_window->setFileSizeShown(validCodecIndex(m_config.codec) != kCodecFlac);
    m_window->startRefreshing();
    if (m_closingWithoutQuestion) {
        saveFiles();
        return false;
    }
    m_started = true;
    return true;
}

// The sound server gone mid-take (its capture ended, the window says "No audio"): told once, as
// soon as the window says it, under the topic of the capture's own notice, which comes after its
// patience and replaces this one; the audio's return takes either away.
void Application::tellLostServer()
{
    // The capture's topic (pulsesource.cpp).
    const QString topic = QStringLiteral("sound server lost");
    auto told = std::make_shared<bool>(false);
    connect(m_window.get(), &MainWindow::statusShown, this, [this, told, topic] {
        if (!m_window->showsNoAudio()) {
            if (std::exchange(*told, false))
                m_notices->dismissTopic(topic);
            return;
        }
        const RecorderFacts& facts = m_recorder->facts();
        if (*told || !facts.takeRuns() || !m_source || m_source->isCaptureRunning())
            return;
        *told = true;
        m_notices->post(UserMessages::Icon::Error, tr("Audio Device Error"),
            tr("The sound server is gone: the recording gets no audio.\r\n"
               "It goes on as soon as the sound server is back."),
            topic);
    });
}

void Application::connectMainWindow()
{
    MainWindow* window = m_window.get();
    const auto onCommand = [this, window](Command command, auto run) {
        connect(window->commandActions().action(command), &QAction::triggered, this, run);
    };
    onCommand(Command::Record, [this] { m_recorder->start(); });
    onCommand(
        Command::Pause, [this] { m_playback->playing() ? m_playback->togglePause() : m_recorder->togglePause(); });
    onCommand(Command::Stop, [this] {
        if (m_stations->recording())
            m_stations->stopAll();
        else if (m_playback->playing())
            m_playback->stop();
        else
            m_recorder->stop();
    });
    onCommand(Command::Help, [this] { showHelp(); });
    onCommand(Command::SaveLast, [this] { saveLast(m_config.replayMinutes * 60); });
    onCommand(Command::Mark, [this] { m_recorder->mark(QString()); });
    onCommand(Command::Settings, [this] { settingsWindow().showAndRaise(); });
    connect(window, &MainWindow::splitterSettingsRequested, this,
        [this] { settingsWindow().showPage(SettingsWindow::Page::Splitter); });
    connect(window, &MainWindow::sourceSettingsRequested, this,
        [this] { settingsWindow().showPage(SettingsWindow::Page::Source); });
    onCommand(Command::Scheduler, [this] {
        if (m_schedulerWindow)
            m_schedulerWindow->showAndRaise();
    });
    connect(window, &MainWindow::recordLevelChanged, this, &Application::changeRecordLevel);
    connect(window, &MainWindow::balanceChanged, this, [this](int balance) {
        m_config.source.balance = balance;
        if (m_source)
            m_source->setBalance(balance);
    });
    window->setCloseQuery([this] { return mayClose(); });
    window->setKeepRunningQuery([this] { return !m_closingWithoutQuestion && neededInTheBackground(); });
    connect(window, &MainWindow::keptRunning, this, [this] {
        if (m_toldKeptRunning)
            return;
        m_toldKeptRunning = true;
        m_notices->post(UserMessages::Icon::Information, kTitle,
            tr("Aurevant keeps running in the tray for the recording and the schedule. Exit in the tray's menu "
               "ends it."));
    });
    connect(window, &MainWindow::closing, this, &Application::saveAndRelease);
}

// The window on top and the hotkeys released (already in the start's registration) take effect at
// once; the settings window, its pages and its network access come with its first use.
void Application::applyImmediateSettings()
{
    if (m_config.stayOnTop)
        m_window->setStayOnTop(true);
}

SettingsWindow& Application::settingsWindow()
{
    if (m_settingsWindow)
        return *m_settingsWindow;
    m_settingsWindow =
        std::make_unique<SettingsWindow>(m_config, m_nameExpressions, m_clock, windowMessages(m_settingsMessages));
    m_settingsMessages->setWindow(m_settingsWindow.get());
    SettingsWindow* settings = m_settingsWindow.get();
    connect(settings, &SettingsWindow::stayOnTopChanged, m_window.get(), &MainWindow::setStayOnTop);
    connect(settings, &SettingsWindow::hotkeysDisabledChanged, this,
        [this](bool disabled) { disabled ? unregisterHotkeys() : registerHotkeys(); });
    connect(settings, &SettingsWindow::shortcutsChanged, this, [this] {
        if (!m_config.hotkeysDisabled)
            registerHotkeys();
    });
    connect(settings, &SettingsWindow::splittingChanged, m_window.get(), &MainWindow::showFormatInfo);
    // Whatever the settings window stored reaches a running take the same way: the whole record,
    // as a command.
    connect(settings, &SettingsWindow::splittingChanged, this, [this] { m_recorder->settingsChanged(); });
    connect(settings, &SettingsWindow::formatChanged, this, [this] {
        m_window->setFileSizeShown(validCodecIndex(m_config.codec) != kCodecFlac);
        m_window->showFormatInfo();
        m_recorder->settingsChanged();
    });
    connect(settings, &SettingsWindow::settingsStored, this, [this] {
        m_recorder->settingsChanged();
        saveFiles();
    });
    connect(settings, &SettingsWindow::sourceChanged, this, &Application::applySourceChoice);
    connect(settings, &SettingsWindow::balanceChanged, this, [this] {
        m_window->setBalance(m_config.source.balance);
        if (m_source)
            m_source->setBalance(m_config.source.balance);
    });
    connect(settings, &SettingsWindow::replayChanged, this, [this] {
        m_recorder->setReplayMinutes(m_config.replayMinutes);
        // What is kept comes from the capture, which stays open meanwhile.
        if (m_config.replayMinutes > 0 && m_source)
            m_source->setIdle(false);
        else // without it, the window's pass lets a capture nobody needs go
            m_window->visualRefresh().wake();
    });
    if (m_source)
        settings->setSourceOptionsProvider(m_source->sourceLister());
    // The peak the recorder published last, as the meter shows it.
    settings->setCurrentLevelSource([this] { return std::max<int>(m_recorder->peakLeft(), m_recorder->peakRight()); });
    settings->setRecordingRate(m_recorder->recordingFormat().samplesPerSec);
    settings->loadSettings();
    showShortcutMechanism();
    return *m_settingsWindow;
}

void Application::connectPlayback()
{
    MainWindow* window = m_window.get();
    PlaybackController* playback = m_playback.get();
    connect(window->commandActions().action(Command::Play), &QAction::triggered, this, [this] {
        // With the recordings list open, Play plays the file selected there.
        if (m_browser && m_browser->isVisible()) {
            m_browser->play();
            return;
        }
        m_playback->playCommand();
    });
    connect(window, &MainWindow::positionChanged, playback, &PlaybackController::seekToPercent);
    connect(window, &MainWindow::spectrumModeChanged, this, [this](int index) { m_config.spectrumMode = index; });
}

void Application::createSchedulerWindow()
{
    m_schedulerWindow =
        std::make_unique<SchedulerWindow>(m_config, *m_scheduler, m_clock, windowMessages(m_schedulerMessages));
    m_schedulerMessages->setWindow(m_schedulerWindow.get());
    connect(m_schedulerWindow.get(), &SchedulerWindow::schedulerSwitched, m_window.get(), &MainWindow::showFormatInfo);
    connect(m_schedulerWindow.get(), &SchedulerWindow::scheduleChanged, this, &Application::saveFiles);
    connect(m_schedulerWindow.get(), &SchedulerWindow::scheduleChanged, m_window.get(), &MainWindow::showTimerDetail);
}

void Application::setUpStartTimer()
{
    m_startTimer = std::make_unique<ScheduleTimer>(ScheduleTimerPlaces::ofThisSession(), m_clock);
    connect(m_startTimer.get(), &ScheduleTimer::stateChanged, m_schedulerWindow.get(),
        [this] { m_schedulerWindow->showStartTimer(m_startTimer->state()); });
    connect(m_startTimer.get(), &ScheduleTimer::startPassed, this, &Application::keepStartTimerInStep);
    connect(m_schedulerWindow.get(), &SchedulerWindow::scheduleChanged, this, &Application::keepStartTimerInStep);
    m_scheduler->setRunChangedHandler([this] {
        keepStartTimerInStep();
        // The event's station ends with the event.
        if (m_scheduledStation != 0 && m_scheduler->runningEventName().isEmpty()) {
            m_stations->stop(m_scheduledStation);
            m_scheduledStation = 0;
        }
    });
    keepStartTimerInStep();
}

void Application::keepStartTimerInStep()
{
    if (!m_startTimer)
        return;
    const auto next = m_scheduler->nextStartAtProgramStart(m_clock.now());
    m_startTimer->keepInStep(next ? std::optional<QDateTime>(next->start) : std::nullopt);
}

// The browser is made at its first use: its folder tree, and the thread that reads it, cost
// nothing until then.
void Application::createBrowser()
{
    connect(m_window->commandActions().action(Command::Browser), &QAction::triggered, this,
        [this] { browser().showAndRaise(); });
    connect(m_window.get(), &MainWindow::minimising, this, [this] {
        if (m_browser)
            m_browser->hide();
    });
    // The recorder tells of a finished file while it handles a block; the list is read later.
    connect(
        m_window.get(), &MainWindow::recordingClosed, this,
        [this](const QString& path) {
            if (m_browser)
                m_browser->recordingFinished(path);
        },
        Qt::QueuedConnection);
    // A source chosen during the take applies once its file is closed.
    connect(
        m_window.get(), &MainWindow::recordingClosed, this,
        [this] {
            if (m_sourceChoicePending)
                applySourceChoice();
        },
        Qt::QueuedConnection);
}

RecordingBrowser& Application::browser()
{
    if (m_browser)
        return *m_browser;
    BrowserHost host;
    host.recordingFile = [this] { return recordingFile(); };
    host.playingFile = [this] {
        const PlaybackStream* stream = m_playback->stream();
        return stream && stream->isActive() ? stream->fileName() : QString();
    };
    host.playFrom = [this](const QString& path, std::int64_t startMs) {
        if (!isCommandEnabled(Command::Play))
            return;
        m_recorder->setLastFile(path);
        m_playback->playFile(path, startMs);
    };
    host.play = [playFrom = host.playFrom](const QString& path) { playFrom(path, 0); };
    host.stop = [this] {
        if (m_recorder->facts().stoppable())
            m_recorder->stop();
    };
    host.stopPlayback = [this] {
        if (m_playback->playing())
            m_playback->stop();
        else
            m_playback->stopAndRelease();
    };
    host.listed = [this](const QString& selected) {
        const PlaybackStream* stream = m_playback->stream();
        if (m_playback->playing() && !(stream && stream->isActive()))
            m_recorder->setLastFile(selected);
    };
    host.fileRenamed = [this](const QString& oldPath, const QString& newPath) {
        if (m_recorder->lastFile() == oldPath)
            m_recorder->setLastFile(newPath);
        m_playback->fileRenamed(oldPath, newPath);
    };
    // A file moved to the trash can come back from the notice line.
    host.trashed = [this](const TrashedFile& file) {
        m_notices->post(UserMessages::Icon::Information, tr("Recording browser"),
            tr("\"%1\" was moved to the trash.").arg(QFileInfo(file.originalPath).fileName()), tr("Undo"),
            [this, file] { m_browser->restoreFromTrash(file); });
    };
    m_browser = std::make_unique<RecordingBrowser>(m_config, windowMessages(m_browserMessages), std::move(host));
    m_browserMessages->setWindow(m_browser.get());
    return *m_browser;
}

void Application::keepAwakeWhileRecording()
{
    m_sleepInhibitor =
        std::make_unique<SleepInhibitor>(*m_recorder, *m_scheduler, m_clock, m_seams.sessionBus(), m_seams.systemBus);
    SleepInhibitor* inhibitor = m_sleepInhibitor.get();
    connect(m_window.get(), &MainWindow::statusShown, inhibitor, &SleepInhibitor::update);
    connect(m_schedulerWindow.get(), &SchedulerWindow::scheduleChanged, inhibitor, &SleepInhibitor::update);
    connect(m_schedulerWindow.get(), &SchedulerWindow::schedulerSwitched, inhibitor, &SleepInhibitor::update);
    connect(inhibitor, &SleepInhibitor::holdChanged, m_window.get(), [this](SleepInhibitor::Hold hold) {
        using Shown = MainWindow::AwakeHold;
        m_window->showAwakeHold(hold == SleepInhibitor::Hold::Held ? Shown::Held
                : hold == SleepInhibitor::Hold::Refused            ? Shown::Refused
                                                                   : Shown::None);
    });
    // A start for the schedule comes a minute before its event.
    inhibitor->update();
}

void Application::chooseSource(const SourceChoice& named)
{
    // The command line names what to record; the mix's own settings stay as they were.
    SourceChoice choice = named;
    choice.separateTracks = m_config.source.separateTracks;
    choice.removeEcho = m_config.source.removeEcho;
    choice.reduceNoise = m_config.source.reduceNoise;
    choice.balance = m_config.source.balance;
    if (m_config.source == choice)
        return;
    m_config.source = choice;
    if (m_settingsWindow)
        m_settingsWindow->showSourceSetting();
    applySourceChoice();
    saveFiles();
}

// A take that records a source which does not play holds silence: the notice line says so while
// it does, and the notice goes by itself once the source plays or the take stops or pauses.
void Application::tellSourceNotPlaying()
{
    static const QString topic = QStringLiteral("source not playing");
    const RecorderFacts& facts = m_recorder->facts();
    const bool silent = m_source && !m_source->sourcePlaying() && facts.writing && !facts.paused &&
        facts.status == RecorderStatus::Recording;
    if (silent == m_toldNotPlaying)
        return;
    m_toldNotPlaying = silent;
    if (silent)
        recordingMessages().showNotice(UserMessages::Icon::Warning, kTitle,
            tr("%1 is not playing: the recording holds silence until it plays").arg(m_source->sourceDescription()),
            topic);
    else
        recordingMessages().withdrawNotice(topic);
}

void Application::applySourceChoice()
{
    if (!m_source)
        return;
    if (m_recorder->writing() || m_recorder->armed()) {
        m_sourceChoicePending = true;
        return;
    }
    m_sourceChoicePending = false;
    m_source->setChoice(m_config.source);
    m_window->showSource(m_source->sourceDescription());
    emit sourceShown();
}

void Application::showAtStart(bool forSchedule)
{
    // Without a tray nothing at all shows; a start from the launcher brings the window.
    if (!forSchedule)
        m_window->showAtStart(m_config.startMinimised);
    else if (QSystemTrayIcon::isSystemTrayAvailable())
        m_window->minimiseToTray();
    checkForUpdatesAtFirstShow();
}

// Hidden at the start (minimised to the tray, or for the schedule), the program asks nobody's
// network and loads no TLS until someone looks at it.
void Application::checkForUpdatesAtFirstShow()
{
    if (!m_config.checkForUpdates)
        return;
    // Asynchronous: the capture's blocks go on arriving while the server answers.
    const auto check = [this] {
        if (m_config.checkForUpdates)
            settingsWindow().checkForUpdates(false);
    };
    if (m_window->isVisible() && !m_window->isMinimized())
        check();
    else
        new FirstShowWatch(*m_window, check);
}

// A Wayland session gives no application the keys of other windows; its portal may.
void Application::usePortalWhereOffered()
{
    // Either variable is enough to take the session for Wayland. On other sessions, or without a
    // session bus, m_portal stays null and the X11 keys are used.
    const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!wayland || !bus.isConnected())
        return;
    m_portal = std::make_unique<PortalShortcuts>(bus);
    // The portal names the command itself, unlike the X11 keys, whose ids runHotkey has to look
    // up.
    connect(m_portal.get(), &PortalShortcuts::activated, this, [this](Command command) { runCommand(command); });
    connect(m_portal.get(), &PortalShortcuts::bound, this, [this] {
        m_portalState = PortalState::Bound;
        showShortcutMechanism();
    });
    connect(m_portal.get(), &PortalShortcuts::unavailable, this, [this](const QString& why) {
        m_portalMissing = why;
        // This runs inside a signal of the portal object, so it may not be deleted at once:
        // release gives up ownership and deleteLater destroys it from the event loop. m_portal is
        // now null, which makes registerHotkeys fall back to the X11 keys.
        m_portal.release()->deleteLater();
        if (!m_config.hotkeysDisabled)
            registerHotkeys();
    });
}

void Application::registerHotkeys()
{
    // The old keys are given back first; otherwise a shortcut that has not changed could be
    // refused as already taken.
    unregisterHotkeys();
    if (m_portal) {
        // Set before the request, so that an answer arriving during bind is not overwritten with
        // Asking.
        m_portalState = PortalState::Asking;
        m_portal->bind(m_config.shortcuts);
    } else {
        // Each id is kept at its command's index, where runHotkey finds it; 0 means that the
        // command has no key.
        for (std::size_t command = 0; command < m_config.shortcuts.size(); ++command)
            m_hotkeyIds[command] = m_hotkeys->registerHotkey(HotkeyRegistry::hotkeyFor(m_config.shortcuts[command]));
    }
    showShortcutMechanism();
}

void Application::unregisterHotkeys()
{
    if (m_hotkeys)
        m_hotkeys->unregisterAll();
    if (m_portal)
        m_portal->release();
    // With the ids cleared, a key press still on its way matches no command.
    m_hotkeyIds.fill(0);
    showShortcutMechanism();
}

void Application::showShortcutMechanism()
{
    if (!m_settingsWindow)
        return;
    QString text;
    if (m_config.hotkeysDisabled) {
        text = tr("Global shortcuts are off; the keys of the main window still work.");
    } else if (m_portal) {
        text = m_portalState == PortalState::Bound
            ? tr("Taken through the desktop's shortcut service. The desktop may ask you to confirm them, and "
                 "lets you change them in its own settings.")
            : tr("Asking the desktop's shortcut service...");
    } else if (!m_hotkeys->available()) {
        text = tr("This desktop offers no global shortcuts (no X11 display and no shortcut service); the keys "
                  "of the main window still work.");
        if (!m_portalMissing.isEmpty())
            text += QLatin1Char(' ') + tr("The shortcut service said: %1").arg(m_portalMissing);
    } else {
        QStringList missing;
        for (std::size_t command = 0; command < m_config.shortcuts.size(); ++command) {
            if (!m_config.shortcuts[command].isEmpty() && m_hotkeyIds[command] == 0)
                missing << QKeySequence::fromString(m_config.shortcuts[command], QKeySequence::PortableText)
                               .toString(QKeySequence::NativeText);
        }
        text = tr("Aurevant takes these combinations itself (X11).");
        if (!missing.isEmpty())
            text += QLatin1Char(' ') +
                tr("Not available: %1 (another program holds it, or the key is not a letter, a digit or F1 to F12).")
                    .arg(missing.join(QStringLiteral(", ")));
    }
    m_settingsWindow->setShortcutMechanism(text);
}

void Application::runHotkey(std::uint16_t id)
{
    for (int command = 0; command < kHotkeyCommands; ++command) {
        // Without the test for 0, an id of 0 would run each command that has no registered key.
        if (id != 0 && m_hotkeyIds[static_cast<std::size_t>(command)] == id)
            runCommand(static_cast<Command>(command));
    }
}

bool Application::isCommandEnabled(Command command) const
{
    return commandEnabled(command, m_recorder->facts(), m_playback->facts(), stationFacts());
}

StationFacts Application::stationFacts() const
{
    StationFacts facts;
    const std::vector<StationTakeFacts> takes = m_stations->takes();
    if (takes.empty())
        return facts;
    facts.recording = m_stations->recording();
    facts.stopping =
        std::any_of(takes.begin(), takes.end(), [](const StationTakeFacts& take) { return take.stopping; });
    facts.file = takes.back().file;
    facts.bytes = takes.back().bytes;
    facts.elapsedMs = takes.back().elapsedMs;
    return facts;
}

// The one place that decides whether a command runs: the keys, the hotkeys, the bus and the
// command line all come here, and a command runs only while its action is enabled.
bool Application::runCommand(Command command)
{
    return m_window->runCommand(command);
}

bool Application::mark(const QString& title)
{
    if (!isCommandEnabled(Command::Mark))
        return false;
    m_recorder->mark(title);
    return true;
}

QString Application::recordingFile() const
{
    if (m_recorder->writing())
        return m_recorder->currentFile();
    const StationFacts station = stationFacts();
    return station.active() ? station.file : QString();
}

PlaybackHost Application::playbackHost()
{
    PlaybackHost host;
    host.lastFile = [this] { return m_recorder->lastFile(); };
    host.setLastFile = [this](const QString& path) { m_recorder->setLastFile(path); };
    host.recordingFile = [this] { return recordingFile(); };
    return host;
}

bool Application::saveLast(int seconds, std::function<void(const ReplaySaved& result)> done)
{
    const QString caption = tr("Save the last minutes");
    if (m_config.replayMinutes == 0) {
        recordingMessages().showMessage(UserMessages::Icon::Information, caption,
            tr("Replay buffer is off. Settings, Source: \"Keep the last … minutes\" switches it on."));
        return false;
    }
    m_recorder->saveReplay(seconds, [this, caption, done = std::move(done)](const ReplaySaved& result) {
        if (result.saved) {
            const double length = result.rate > 0 ? static_cast<double>(result.frames) / result.rate : 0.0;
            recordingMessages().showNotice(UserMessages::Icon::Information, caption,
                tr("Saved the last %1 s to %2").arg(QLocale().toString(length, 'f', 1), result.path),
                NoticeLine::kDoneTopic);
        } else {
            recordingMessages().showMessage(UserMessages::Icon::Warning, caption,
                tr("The last minutes could not be saved to %1: %2").arg(result.path, result.error));
        }
        if (done)
            done(result);
    });
    return true;
}

bool Application::runButtonCommand(Command command)
{
    // Other commands return false here without being run, even though runCommand would accept
    // them.
    const bool buttonCommand = command == Command::Record || command == Command::Pause || command == Command::Stop;
    return buttonCommand && runCommand(command);
}

void Application::changeRecordLevel(int position)
{
    if (m_playback->playing()) {
        m_playback->setVolume(position);
        return;
    }
    m_config.recordLevel = position;
    if (m_source)
        m_source->setLevel(position);
}

void Application::showHelp()
{
    const QString page = helpFilePath();
    try {
        // Failure arrives in two ways: through the callback when no browser opened the page, or as
        // an exception. The callback takes its own copy of the path, as it may run after this
        // method has returned.
        openHelp(page, QString(), this, [this, page](const QString& reason) {
            messages().showMessage(UserMessages::Icon::Information, kTitle,
                tr("No web browser opened the help. %1\n\nThe help page is\n%2\nOpen it in any web browser.")
                    .arg(reason, QDir::toNativeSeparators(page)));
        });
    } catch (const std::exception& error) {
        messages().showMessage(UserMessages::Icon::Error, kTitle, QString::fromStdString(error.what()));
    }
}

void Application::bringToFront()
{
    m_window->bringToFront();
}

bool Application::recorderBusy() const
{
    return m_recorder->writing() || m_recorder->armed() || stationFacts().active();
}

bool Application::eventsAhead() const
{
    return m_scheduler->enabled() &&
        (!m_scheduler->runningEventName().isEmpty() || m_scheduler->nextStart(m_clock.now()).has_value());
}

bool Application::neededInTheBackground() const
{
    return recorderBusy() || m_config.replayMinutes > 0 || eventsAhead();
}

bool Application::mayClose()
{
    if (!recorderBusy()) {
        return m_closingWithoutQuestion || !eventsAhead() ||
            messages().askYesNo(UserMessages::Icon::Information, kTitle,
                tr("Events of the recording schedule are ahead.\nDo you want to exit anyway?"));
    }
    if (!m_closingWithoutQuestion && m_config.confirmExit &&
        !messages().askYesNo(UserMessages::Icon::Information, kTitle, tr("Do you want to stop recording and exit?")))
        return false;
    m_recorder->finishRecording();
    return true;
}

// The flag is never cleared. Besides skipping the question it makes start give up and sends save
// errors to stderr.
void Application::closeWithoutQuestion()
{
    m_closingWithoutQuestion = true;
    if (!m_started) {
        // Ends the message boxes the start waits on (before the main event loop runs, quitting
        // would not end them); nothing has been recorded or changed yet.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            // A message box can ignore a close when it has no escape button; done ends it
            // regardless.
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->done(QDialog::Rejected);
            else
                modal->close();
            // A widget that stays active after being told to end would keep this loop running for
            // ever.
            if (QApplication::activeModalWidget() == modal)
                break;
        }
        QCoreApplication::quit();
        return;
    }
    m_window->close();
}

void Application::commitData(QSessionManager& manager)
{
    if (m_window->closed())
        return;
    if (m_config.confirmExit && recorderBusy()) {
        // Without leave to ask, the session's end counts as a yes: the close goes through
        // mayClose, which finishes the take without a question.
        if (!manager.allowsInteraction()) {
            closeWithoutQuestion();
            return;
        }
        const bool allowed = mayClose();
        // Gives the interaction back to the session manager, whatever the answer, so that other
        // programs can have their turn.
        manager.release();
        if (!allowed) {
            // The user wants to go on recording, so the whole logout is called off and the window
            // stays open.
            manager.cancel();
            return;
        }
    }
    // After a yes above the take is already finishing, and the flag keeps the window from asking a
    // second time.
    closeWithoutQuestion();
}

void Application::saveAndRelease()
{
    if (m_settingsWindow)
        m_settingsWindow->hide();
    if (m_browser)
        m_browser->hide();
    if (m_schedulerWindow) {
        m_schedulerWindow->hide();
        // Column widths and window position are taken before saveFiles, or this session's values
        // would be lost.
        m_schedulerWindow->storeColumnWidths();
    }
    m_config.windowX = m_window->x();
    m_config.windowY = m_window->y();
    saveFiles();
    unregisterHotkeys();
    m_playback->stopAndRelease();
    // The file the close asked to finish is finished before the capture goes.
    m_recorder->waitForRecorder();
    // As in the destructor, the pointer goes before the source it points to.
    m_recorder->setCaptureState(nullptr);
    m_source.reset();
    QCoreApplication::quit();
}

// Each file gets its own saveFile call, so a failure in the settings still leaves the events and
// the names to be tried.
void Application::saveFiles()
{
    saveFile([this] { saveSettings(QLatin1String(kSettingsFile), m_config); });
    saveFile([this] {
        saveEvents(m_config.dataFolder + QLatin1String(kEventsFile), m_scheduler->events(), m_config.eventCount);
    });
    saveFile([this] { saveNames(m_config.dataFolder + QLatin1String(kNamesFile), m_nameExpressions); });
}

// One file that cannot be saved must not keep the others from being saved.
void Application::saveFile(const std::function<void()>& save)
{
    try {
        save();
    } catch (const SettingsSaveError& error) {
        // During a forced close a message box would hold up the exit until someone answered it, so
        // the error goes to stderr.
        if (m_closingWithoutQuestion)
            std::fprintf(stderr, "Aurevant: %s\n", qPrintable(error.message()));
        else
            messages().showMessage(UserMessages::Icon::Error, kTitle, error.message());
    }
}

} // namespace aurevant
