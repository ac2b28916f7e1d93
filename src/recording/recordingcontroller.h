#pragma once

#include "base/messages.h"
#include "recording/prerollbuffer.h"
#include "recording/recordingview.h"
#include "writers/audiowriter.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Clock;
class LoudnessMeter;
struct Config;

// The state machine of a recording and the consumer of captured audio: start, pause and stop,
// VOX listening, time split, auto-stop, and the hand-over of every block to the file writer.
// Owns the current writer and the copy of the latest block. Lives in the user-interface thread,
// which reads the blocks from the capture's ring.
class RecordingController {
public:
    using WriterFactory =
        std::function<std::unique_ptr<AudioWriter>(int codec, const QString& path, const WriterContext& context)>;

    enum Status { StatusReady = 0, StatusRecording = 1, StatusListening = 2, StatusPaused = 3, StatusPlaying = 4 };
    enum Mode { ModeRecord = 1, ModePlay = 2 };

    RecordingController(Config& config, RecordingView& view, UserMessages& messages, const Clock& clock);
    ~RecordingController();

    void setRecordingFormat(const WaveFormat& format);
    const WaveFormat& recordingFormat() const { return m_recordingFormat; }
    void setCaptureState(const CaptureState* capture) { m_capture = capture; }
    void setScheduler(RecordingScheduler* scheduler) { m_scheduler = scheduler; }
    void setWriterFactory(WriterFactory factory) { m_createWriter = std::move(factory); }

    // One PCM block of interleaved 16-bit stereo from the capture, valid during the call.
    // A block larger than the capture ever hands over is taken in pieces, never cut.
    void processBlock(const void* data, int size);

    // The user's start (the button, a hotkey, the scheduler).
    void start();
    void stop();
    void togglePause();
    // A file starts playing: play mode with status "Play"; Start off, Pause and Stop on, and the
    // level slider shows the playback volume. Play stays on to restart or replace the file.
    void beginPlayback();
    // The file played to its end: back to record mode and "Ready" with Start on.
    void endPlayback();
    void finishRecording();
    QString nextAutomaticName();
    // The capture lost audio because this thread fell behind the ring (a slow disk, a long
    // redraw); silence of its length stands in for it. A recording tells the user once, with how
    // much and when; the next recording tells again.
    void audioLost(std::int64_t lostMs, std::int64_t sinceMs);

    bool isButtonEnabled(RecordingView::Button button) const;

    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    bool paused() const { return m_paused; }
    bool writing() const { return m_writing; }
    bool armed() const { return m_armed; }
    bool scheduled() const { return m_scheduled; }
    void setScheduled(bool scheduled) { m_scheduled = scheduled; }
    const QString& baseName() const { return m_baseName; }
    void setBaseName(const QString& name) { m_baseName = name; }
    const QString& currentFile() const { return m_currentFile; }
    const QString& lastFile() const { return m_lastFile; }
    void setLastFile(const QString& path) { m_lastFile = path; }
    qint64 recordingStart() const { return m_recordingStart; } // on the clock's monotonic milliseconds
    std::int16_t peakLeft() const { return m_peakLeft; }
    std::int16_t peakRight() const { return m_peakRight; }
    const QString& fileSizeText() const { return m_fileSizeText; }
    std::int64_t totalBytes() const { return m_totalBytes; }
    int status() const { return m_status; }
    int partCount() const { return m_partCount; }
    const std::uint8_t* lastBlock() const { return m_block.data(); }
    int lastBlockLength() const { return m_lastBlockLength; }
    // When the latest block of a recording arrived (or the recording started), on the monotonic clock.
    qint64 lastBlockTime() const { return m_lastBlockTime; }

private:
    enum class OpenResult { Opened, NoName, Failed };
    enum class StartKind { User, NextPart };

    void processPiece(const void* data, int size);
    void applyVoxRule();
    void applySplitAndStopRules();
    void beginRecording(StartKind kind);
    void continueVoxPassage();
    // Writes what VOX kept from before the passage into the file just opened; returns its
    // length in milliseconds.
    qint64 writePreRoll();
    void writeBlock();
    // Hands audio to the writer; false when the writer failed and the recording stopped.
    bool writeAudio(const std::uint8_t* data, int size);
    OpenResult openFile();
    QString recordingFolder();
    QString choosePath(const QString& folder, const QString& ext);
    QString automaticPath(const QString& folder, const QString& ext);
    QString askFileName(const QString& ext);
    // Shows a message once the current block or command has been handled: nothing that records
    // waits on a message box.
    void showMessageLater(const QString& text, UserMessages::Icon icon = UserMessages::Icon::Information,
        const QString& caption = QString());
    // Completes and releases the file being written; the user is told when completing it failed.
    void closeWriter();
    void continueInNextPart();
    void rescueRemovedFile();
    void stopAfterWriterFailure(const QString& caption, const QString& text);
    void showReady();
    void setButton(RecordingView::Button button, bool enabled);
    void showStatus(int index);
    // Milliseconds on the monotonic clock: durations never jump with the wall clock.
    qint64 now() const;

    Config& m_config;
    RecordingView& m_view;
    UserMessages& m_messages;
    const Clock& m_clock;
    const CaptureState* m_capture = nullptr;
    RecordingScheduler* m_scheduler = nullptr;
    WriterFactory m_createWriter;
    WaveFormat m_recordingFormat;

    int m_mode = ModeRecord;
    bool m_paused = false;
    bool m_armed = false;
    bool m_fileOpen = false;
    bool m_writing = false;
    bool m_scheduled = false;
    bool m_stopPending = false;
    bool m_deletePending = false;
    bool m_replaceConfirmed = false; // the user agreed to replace the file the dialog named
    bool m_timingSilence = false;
    bool m_audioLossShown = false; // in this recording
    qint64 m_silenceStart = 0;
    qint64 m_passageStart = 0;
    qint64 m_recordingStart = 0;
    qint64 m_takeStart = 0;
    qint64 m_pauseStart = 0;
    int m_statusBeforePause = StatusReady;
    int m_status = StatusReady;
    int m_partCount = 0;
    std::int64_t m_totalBytes = 0;
    std::int64_t m_audioSinceRemovalCheck = 0; // bytes of audio
    QString m_fileSizeText;
    QString m_currentFile;
    QString m_lastFile;
    QString m_baseName;
    QString m_reportedMissingFolder;
    std::vector<std::uint8_t> m_block;
    PreRollBuffer m_preRoll;
    int m_lastBlockLength = 0;
    qint64 m_lastBlockTime = 0;
    std::int16_t m_peakLeft = 0;
    std::int16_t m_peakRight = 0;
    std::unique_ptr<AudioWriter> m_writer;
    std::unique_ptr<LoudnessMeter> m_loudness; // of the file m_writer writes, for its tags
    QObject m_laterContext; // messages shown later die with the controller
    bool m_buttons[5] = {true, false, false, true, true};
};

// "File Size: " text of a file of `bytes` bytes, with the locale's decimal separator.
QString formatFileSize(std::int64_t bytes);
