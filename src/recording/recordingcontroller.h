#pragma once

#include "audio/capturestate.h"
#include "base/messages.h"
#include "recording/recorderfacts.h"
#include "recording/recordingview.h"
#include "recording/takerecorder.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace aurevant {

class AudioRing;
class Clock;
class RecorderThread;
class TrackRing;
class WakeUpSignal;
struct Config;

// The recording as the window's thread sees it: the commands (start, pause, stop), the save
// dialog a start may need, and the facts the recorder published. The TakeRecorder that does the
// work runs on a thread of its own from the start: the commands go to it through a queue, what it
// tells comes back here later, in order, and its facts are read from what it publishes. Lives in
// the user-interface thread.
class RecordingController {
public:
    using WriterFactory = TakeRecorder::WriterFactory;

    RecordingController(Config& config, RecordingView& view, UserMessages& messages, const Clock& clock);
    ~RecordingController();

    void setRecordingFormat(const WaveFormat& format);
    const WaveFormat& recordingFormat() const { return m_recordingFormat; }
    void setCaptureState(const CaptureState* capture) { m_capture = capture; }
    void setScheduler(RecordingScheduler* scheduler) { m_scheduler = scheduler; }
    void setWriterFactory(WriterFactory factory);
    // Runs before each start's checks: the capture may have to open first, a file that plays stops.
    void setBeforeStart(std::function<void()> call) { m_beforeStart = std::move(call); }
    // Asked as a take starts, after the call before it: true when the program records this take
    // by other means (a station chosen as the source), and the capture starts none.
    void setTakenElsewhere(std::function<bool()> call) { m_takenElsewhere = std::move(call); }
    // Runs with each finished file that stays (not one deleted as too short), in the order told.
    void setFileKept(std::function<void(const QString& path)> call) { m_fileKept = std::move(call); }
    // Runs with each event the recorder told, in order, after this controller handled it.
    void setEventSeen(std::function<void(const RecorderEvent& event)> call) { m_eventSeen = std::move(call); }

    // From now on the recorder reads its blocks from `ring` when `wakeUp` is signalled, and each
    // side of a mix that keeps tracks from `tracks` (if any). Once.
    void attachCapture(std::shared_ptr<AudioRing> ring, std::shared_ptr<WakeUpSignal> wakeUp,
        std::shared_ptr<TrackRing> tracks = nullptr);
    // Waits until the recorder has run every command sent so far, handled the audio the capture
    // wrote before, and what it told has arrived. For closing and tests; the window never waits
    // on the recorder otherwise.
    void waitForRecorder();
    // Runs `then` on this thread once the recorder has run every command sent so far and what
    // they told has arrived here.
    void afterCommands(std::function<void()> then);

    // The user's start (the button, a hotkey, the scheduler), stop and pause, each placed in the
    // audio at what the capture had captured at the call, however late the recorder reads it.
    void start();
    void stop();
    void togglePause();
    // What the recorded player plays now, for the next start (see TakeRecorder::StartRequest).
    void setTrack(const TrackTags& track) { m_track = track; }
    // The audio the capture has captured so far, as a place in it.
    std::uint64_t capturedPosition() const;
    // The recorded player went on to another track (see TakeRecorder::beginTrack), placed in the
    // audio where it is heard: `heardLaterMs` after `capturedAt`, what the capture had captured
    // when the player told it, since the player had the end of the old track still queued.
    void trackChanged(const TrackTags& track, std::uint64_t capturedAt, int heardLaterMs);
    void trackChanged(const TrackTags& track) { trackChanged(track, capturedPosition(), 0); }
    // Sets a mark titled `title` (a numbered one when empty) in the file being written, at the
    // audio captured now (see TakeRecorder::mark).
    void mark(const QString& title);
    void finishRecording();
    // The settings changed: the recorder gets the new record, which applies what matters to a
    // running take (see TakeRecorder::applySettings).
    void settingsChanged();
    // Keeps the last `minutes` of the capture from now on (see TakeRecorder); 0 lets them go.
    void setReplayMinutes(int minutes);
    // Whether the window shows the short-term loudness (see TakeRecorder).
    void setShortTermLoudnessShown(bool shown);
    // Saves the last `seconds` the replay buffer kept as a file of the recording format, named by
    // the naming expression; `done` runs on this thread once the file is finished or failed. A
    // recording that runs goes on undisturbed.
    void saveReplay(int seconds, ReplaySaver::Done done);

    // The latest facts the recorder published.
    const RecorderFacts& facts() const;
    bool paused() const { return facts().paused; }
    bool writing() const { return facts().writing; }
    bool armed() const { return facts().armed; }
    bool scheduled() const { return m_scheduled; }
    // No sound server has answered since the start (see CaptureState).
    bool waitingForServer() const { return m_capture && m_capture->waitingForServer(); }
    void setScheduled(bool scheduled) { m_scheduled = scheduled; }
    const QString& baseName() const { return m_baseName; }
    void setBaseName(const QString& name) { m_baseName = name; }
    const QString& currentFile() const { return facts().currentFile; }
    const QString& lastFile() const { return m_lastFile; }
    void setLastFile(const QString& path) { m_lastFile = path; }
    // How much audio the current part of the recording holds, the pauses left out.
    qint64 recordedMs() const { return facts().recordedMs(); }
    std::int16_t peakLeft() const { return facts().peakLeft; }
    std::int16_t peakRight() const { return facts().peakRight; }
    // The loudness of the latest 3 seconds of audio in LUFS, recording or not; NaN while unknown.
    double shortTermLufs() const { return facts().shortTermLufs; }
    std::int64_t totalBytes() const { return facts().totalBytes; }
    RecorderStatus status() const { return facts().status; }
    int partCount() const { return facts().partCount; }
    const std::uint8_t* lastBlock() const;
    int lastBlockLength() const { return facts().lastBlockLength; }
    // When the latest block of a recording arrived (or the recording started), on the monotonic clock.
    qint64 lastBlockTime() const { return facts().lastBlockTime; }
    // When audio last came from the capture, on the monotonic clock: the latest block the
    // recorder handled, or audio the capture wrote since the last call. A recorder held up by a
    // stalled disk does not make the capture silent.
    qint64 lastAudioTime() const;

private:
    class Reports;

    void told(const RecorderEvent& event);
    void showAudioLost(const RecorderEvent& event);
    // What the recorder told from its thread, in order.
    void runReports();
    // Runs `command` with the recorder on its thread in the order sent.
    void send(std::function<void(TakeRecorder&)> command);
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
    std::function<bool()> m_takenElsewhere;
    std::function<void(const QString&)> m_fileKept;
    std::function<void(const RecorderEvent&)> m_eventSeen;
    bool m_fileOpen = false; // told open and not yet finished
    WaveFormat m_recordingFormat;

    bool m_scheduled = false;
    QString m_baseName;
    QString m_lastFile;
    int m_lastCounter = 0;
    TrackTags m_track;

    QObject m_context; // what the recorder tells arrives here; dies with the controller
    // What the recorder told, from its thread, run here in order. The recorder holds the lock
    // only to append, this thread only to take the list.
    std::mutex m_reportsMutex;
    std::vector<std::function<void()>> m_reports;
    std::unique_ptr<Reports> m_reportsTo;
    std::unique_ptr<RecorderThread> m_thread;
    std::unique_ptr<ReplaySaver> m_replaySaver;
    mutable RecorderFacts m_published;
    mutable std::uint64_t m_seenCaptured = 0;
    mutable qint64 m_seenCapturedTime = 0;
    mutable std::vector<std::uint8_t> m_publishedBlock;
};

} // namespace aurevant
