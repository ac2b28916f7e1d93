#pragma once

#include "audio/capturestate.h"
#include "base/messages.h"
#include "recording/playbackstate.h"
#include "recording/recordingview.h"
#include "recording/takerecorder.h"

#include <QObject>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace aurevant {

class AudioRing;
class Clock;
class RecorderThread;
class WakeUpSignal;
struct Config;

// The recording as the window's thread sees it: the commands of the buttons (start, pause,
// stop; in play mode they pause and stop the file that plays), the save dialog a start may need, the state the
// window shows, and the wiring to the TakeRecorder that does the work. At first the recorder
// runs on this thread and takes its blocks through processBlock; once runOnOwnThread is called
// it runs on a thread of its own that reads the capture's ring, the commands go to it through
// a queue, what it shows comes back here later, and its state is read from what it publishes.
// Lives in the user-interface thread.
class RecordingController {
public:
    using WriterFactory = TakeRecorder::WriterFactory;

    enum class Mode { Record, Play };

    RecordingController(Config& config, RecordingView& view, UserMessages& messages, const Clock& clock);
    ~RecordingController();

    void setRecordingFormat(const WaveFormat& format);
    const WaveFormat& recordingFormat() const { return m_recordingFormat; }
    void setCaptureState(const CaptureState* capture) { m_capture = capture; }
    void setScheduler(RecordingScheduler* scheduler) { m_scheduler = scheduler; }
    void setWriterFactory(WriterFactory factory);
    // Runs before each start's checks: the capture may have to open first.
    void setBeforeStart(std::function<void()> call) { m_beforeStart = std::move(call); }

    // From now on the recorder runs on a thread of its own and reads its blocks from `ring`
    // when `wakeUp` is signalled.
    void runOnOwnThread(std::shared_ptr<AudioRing> ring, std::shared_ptr<WakeUpSignal> wakeUp);
    bool runsOnOwnThread() const { return m_thread != nullptr; }
    // Waits until the recorder has run every command sent so far and its reports have arrived.
    // For closing and tests; the window never waits on the recorder otherwise.
    void waitForRecorder();
    // Runs `then` on this thread once the recorder has run every command sent so far and what
    // they showed has arrived here: at once while the recorder runs on this thread.
    void afterCommands(std::function<void()> then);

    // While the recorder runs on this thread: one PCM block of interleaved 16-bit stereo, valid
    // during the call.
    void processBlock(const void* data, int size);

    // The user's start (the button, a hotkey, the scheduler).
    void start();
    void stop();
    void togglePause();
    // What the recorded player plays now, for the next start (see TakeRecorder::StartRequest).
    void setTrack(const TrackTags& track) { m_track = track; }
    // The recorded player went on to another track just now. Once the recorder runs on its own
    // thread, the change is placed in the audio at what the capture had captured at this call,
    // however late the recorder reads it (see TakeRecorder::beginTrack).
    void trackChanged(const TrackTags& track);
    // A file starts playing: play mode with status "Play"; Start off, Pause and Stop on, and the
    // level slider shows the playback volume. Play stays on to restart or replace the file.
    void beginPlayback();
    // The file played to its end: back to record mode and "Ready" with Start on.
    void endPlayback();
    void finishRecording();
    // Settings the settings window changed that matter to a running take.
    void settingsChanged();
    // Keeps the last `minutes` of the capture from now on (see TakeRecorder); 0 lets them go.
    void setReplayMinutes(int minutes);
    // Saves the last `seconds` the replay buffer kept as a file of the recording format, named by
    // the naming expression; `done` runs on this thread once the file is finished or failed. A
    // recording that runs goes on undisturbed.
    void saveReplay(int seconds, ReplaySaver::Done done);
    // While the recorder runs on this thread: audio the capture lost (see TakeRecorder).
    void audioLost(const AudioLoss& loss);

    bool isButtonEnabled(RecordingView::Button button) const;

    Mode mode() const { return m_mode; }
    bool paused() const { return m_mode == Mode::Play ? m_playback.paused() : state().paused; }
    bool writing() const { return state().writing; }
    bool armed() const { return state().armed; }
    bool scheduled() const { return m_scheduled; }
    // No sound server has answered since the start (see CaptureState).
    bool waitingForServer() const { return m_capture && m_capture->waitingForServer(); }
    void setScheduled(bool scheduled) { m_scheduled = scheduled; }
    const QString& baseName() const { return m_baseName; }
    void setBaseName(const QString& name) { m_baseName = name; }
    const QString& currentFile() const { return state().currentFile; }
    const QString& lastFile() const { return m_lastFile; }
    void setLastFile(const QString& path) { m_lastFile = path; }
    // How much audio the current part of the recording holds, the pauses left out.
    qint64 recordedMs() const
    {
        return state().partFrames * 1000 / std::max<qint64>(m_recordingFormat.samplesPerSec, 1);
    }
    std::int16_t peakLeft() const { return state().peakLeft; }
    std::int16_t peakRight() const { return state().peakRight; }
    // The loudness of the latest 3 seconds of audio in LUFS, recording or not; NaN while unknown.
    double shortTermLufs() const { return state().shortTermLufs; }
    const QString& fileSizeText() const { return state().fileSizeText; }
    std::int64_t totalBytes() const { return state().totalBytes; }
    RecorderStatus status() const { return m_status; }
    int partCount() const { return state().partCount; }
    const std::uint8_t* lastBlock() const;
    int lastBlockLength() const { return state().lastBlockLength; }
    // When the latest block of a recording arrived (or the recording started), on the monotonic clock.
    qint64 lastBlockTime() const { return state().lastBlockTime; }

private:
    class ForwardingView;
    class ForwardingMessages;

    // What the recorder showed, here on this thread.
    void showButton(RecordingView::Button button, bool enabled);
    void showStatus(RecorderStatus status);
    void recordingFinished(const QString& path);
    // What the recorder showed from its thread, in order.
    void runReports();
    // Runs `command` with the recorder: now, or on its thread in the order sent.
    void send(std::function<void(TakeRecorder&)> command);
    // The recorder's state: its own while it runs here, else the latest it published.
    const TakeState& state() const;
    void takeCounter(int counter);
    // The save dialog, with its question about an existing file; an empty path when the user
    // cancelled.
    void askFileName(QString& path, bool& replaceConfirmed);
    QString suggestedFileName(const QString& extension) const;
    void showMessageLater(const QString& text, UserMessages::Icon icon);

    Config& m_config;
    RecordingView& m_view;
    UserMessages& m_messages;
    const Clock& m_clock;
    const CaptureState* m_capture = nullptr;
    RecordingScheduler* m_scheduler = nullptr;
    std::function<void()> m_beforeStart;
    WaveFormat m_recordingFormat;

    Mode m_mode = Mode::Record;
    RecorderStatus m_status = RecorderStatus::Ready;
    PlaybackState m_playback;
    bool m_scheduled = false;
    QString m_baseName;
    QString m_lastFile;
    bool m_buttons[5] = {true, false, false, true, true};
    int m_lastCounter = 0;
    TrackTags m_track;

    QObject m_context; // what the recorder shows arrives here; dies with the controller
    // What the recorder showed and told, from its thread, run here in order. The recorder holds
    // the lock only to append, this thread only to take the list.
    std::mutex m_reportsMutex;
    std::vector<std::function<void()>> m_reports;
    std::unique_ptr<ForwardingView> m_forwardingView;
    std::unique_ptr<ForwardingMessages> m_forwardingMessages;
    std::unique_ptr<TakeRecorder> m_recorder; // while it runs on this thread
    std::unique_ptr<RecorderThread> m_thread;
    std::unique_ptr<ReplaySaver> m_replaySaver;
    mutable TakeState m_published;
    mutable std::vector<std::uint8_t> m_publishedBlock;
};

} // namespace aurevant
