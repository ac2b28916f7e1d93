#pragma once

#include "recording/recordingview.h"
#include "writers/audiowriter.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Clock;
struct Config;
class UserMessages;

// The state machine of a recording and the consumer of captured audio: start, pause and stop,
// VOX listening, time split, auto-stop, and the hand-over of every block to the file writer.
// Owns the current writer and the copy of the latest block. Lives in the user-interface thread;
// `event` runs there inside the capture thread's synchronous hand-over.
class RecordingController {
public:
    using WriterFactory =
        std::function<std::unique_ptr<TAudioWriter>(int codec, const QString& path, const WriterContext& context)>;

    static constexpr int kMaxBlockBytes = 524288;

    enum Status { StatusReady = 0, StatusRecording = 1, StatusListening = 2, StatusPaused = 3, StatusPlaying = 4 };
    enum Mode { ModeRecord = 1, ModePlay = 2 };

    RecordingController(Config& config, RecordingView& view, UserMessages& messages, const Clock& clock);
    ~RecordingController();

    void setRecordingFormat(const WaveFormat& format);
    const WaveFormat& recformat() const { return m_recformat; }
    void setCaptureState(const CaptureState* capture) { m_capture = capture; }
    void setScheduler(RecordingScheduler* scheduler) { m_scheduler = scheduler; }
    void setWriterFactory(WriterFactory factory) { m_createWriter = std::move(factory); }

    // The capture hand-over: one PCM block of interleaved 16-bit stereo, valid during the call.
    void event(const void* data, int size);

    void StartClick();
    void StopClick();
    void pauseClick();
    // True when no file was opened (no name was given, or the writer could not be created).
    bool startrecord();
    void fullstop();
    QString getautoname();

    bool isButtonEnabled(RecordingView::Button button) const;

    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    bool paused() const { return m_paused; }
    bool writing() const { return m_writing; }
    bool armed() const { return m_armed; }
    bool scheduled() const { return m_scheduled; }
    void setScheduled(bool scheduled) { m_scheduled = scheduled; }
    const QString& basename() const { return m_basename; }
    void setBasename(const QString& name) { m_basename = name; }
    const QString& currentfile() const { return m_currentfile; }
    const QString& lastfile() const { return m_lastfile; }
    void setLastfile(const QString& path) { m_lastfile = path; }
    qint64 recstart() const { return m_recstart; } // msecs since the epoch
    std::int16_t peakleft() const { return m_peakleft; }
    std::int16_t peakright() const { return m_peakright; }
    const QString& filesizetext() const { return m_filesizetext; }
    std::int64_t totalbytes() const { return m_totalbytes; }
    int status() const { return m_status; }
    int partcount() const { return m_partcount; }
    const std::uint8_t* block() const { return m_block.data(); }
    int blocklen() const { return m_blocklen; }

private:
    enum class OpenResult { Opened, NoName, Failed };

    void applyVoxRule();
    void applySplitAndStopRules();
    void writeBlock();
    OpenResult openFile();
    QString choosePath(const QString& folder, const QString& ext);
    QString askFileName(const QString& ext);
    void continueInNextPart();
    void stopAfterWriterFailure(const QString& caption, const QString& text);
    void showReady();
    void setButton(RecordingView::Button button, bool enabled);
    void showStatus(int index);
    qint64 now() const;

    Config& m_config;
    RecordingView& m_view;
    UserMessages& m_messages;
    const Clock& m_clock;
    const CaptureState* m_capture = nullptr;
    RecordingScheduler* m_scheduler = nullptr;
    WriterFactory m_createWriter;
    WaveFormat m_recformat;

    int m_mode = ModeRecord;
    bool m_paused = false;
    bool m_armed = false;
    bool m_fileopen = false;
    bool m_writing = false;
    bool m_scheduled = false;
    bool m_stoppending = false;
    bool m_deletepending = false;
    bool m_silencetiming = false;
    qint64 m_silencestart = 0;
    qint64 m_voxstart = 0;
    qint64 m_recstart = 0;
    qint64 m_takestart = 0;
    qint64 m_pausestart = 0;
    int m_savedstatus = StatusReady;
    int m_status = StatusReady;
    int m_partcount = 0;
    std::int64_t m_totalbytes = 0;
    QString m_filesizetext;
    QString m_currentfile;
    QString m_lastfile;
    QString m_basename;
    std::vector<std::uint8_t> m_block;
    int m_blocklen = 0;
    std::int16_t m_peakleft = 0;
    std::int16_t m_peakright = 0;
    std::unique_ptr<TAudioWriter> m_writer;
    bool m_buttons[5] = {true, false, false, true, true};
};

// "File Size: " text of a file of `bytes` bytes, with the locale's decimal separator.
QString fileSizeText(std::int64_t bytes);
