#pragma once

#include "audio/audioring.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <limits>

namespace aurevant {

// What the status line says, in the order of its texts. The recorder is Ready, Recording,
// Listening or Paused; Playing is the window's own, while a file plays.
enum class RecorderStatus { Ready, Recording, Listening, Paused, Playing };

// What the recorder publishes after each block and command for the window to read. Facts only:
// each view (the window, the tray, the bus, the command line) decides what it shows of them.
struct RecorderFacts {
    RecorderStatus status = RecorderStatus::Ready;
    bool paused = false;
    bool writing = false; // a file is open and takes audio
    bool armed = false; // the take listens for sound (VOX), with or without a file open
    bool stopping = false; // the auto-stop came within a block; the file closes after it
    bool soundActivated = false; // the running take is a VOX take
    QString currentFile;
    int codec = 0;
    std::int64_t totalBytes = 0;
    // Frames of audio the recorder handled: of the current part with the pauses left out (the
    // recording time shown), and of the whole take since its start (for the auto-stop).
    std::int64_t partFrames = 0;
    std::int64_t takeFrames = 0;
    std::uint32_t rate = 0;
    int partCount = 0;
    int counter = 0;
    // Chapters set in the file being written: marks, and with chapters on, tracks and passages.
    int chapterCount = 0;
    // When the latest block of a recording arrived, on the monotonic clock: only to tell that
    // audio stopped coming.
    qint64 lastBlockTime = 0;
    std::int16_t peakLeft = 0;
    std::int16_t peakRight = 0;
    // Of the latest 3 seconds the capture delivered, recording or not; NaN until 3 seconds came.
    double shortTermLufs = std::numeric_limits<double>::quiet_NaN();
    int lastBlockLength = 0;

    // A take runs and has not been asked to stop: it can be paused, and another cannot start.
    bool takeRuns() const { return armed || (writing && !stopping); }
    // There is something a stop would end.
    bool stoppable() const { return armed || writing || stopping; }
    qint64 recordedMs() const { return rate ? partFrames * 1000 / rate : 0; }
};

// What happened in the recorder, told in order after the block or command it happened in.
struct RecorderEvent {
    enum class Kind {
        FileOpened, // `path` takes the audio from now on (also a file moved to another folder)
        FileFinished, // `path` is complete, or `removed` (deleted as too short, or it never held audio)
        ScheduledRunEnded, // the scheduled event's take ended by the auto-stop or a failure
        AudioLost, // silence of `loss`'s length stands in the take for audio the capture lost
        LongSilence, // the file `path` has taken nothing above -60 dBFS since `silenceBegan`
    };
    Kind kind = Kind::FileOpened;
    QString path;
    // Told with the event: once the next file opens, it may have the same name.
    bool removed = false;
    AudioLoss loss;
    QDateTime lossBegan; // on the wall clock
    QDateTime silenceBegan; // on the wall clock
};

class RecorderEvents {
public:
    virtual ~RecorderEvents() = default;
    virtual void tell(const RecorderEvent& event) = 0;
};

} // namespace aurevant
