#pragma once

#include "audio/audioring.h"
#include "base/messages.h"
#include "loudness/shorttermloudness.h"
#include "recording/heldsilence.h"
#include "recording/prerollbuffer.h"
#include "recording/recorderfacts.h"
#include "recording/replaybuffer.h"
#include "recording/replaysaver.h"
#include "recording/takenamer.h"
#include "recording/takewriter.h"
#include "settings/config.h"
#include "writers/audiowriter.h"
#include "writers/chapters.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace aurevant {

class Clock;

// The recorder of takes: the per-block rules (VOX with its pre-roll and post-roll, pause, time
// split, auto-stop, too-short delete) and part changes, with the take's names from a TakeNamer
// and its file written by a TakeWriter. Works on its own copy of the settings, counts the
// frames of audio it handles (the one time base of every rule) and never asks the user
// anything: it keeps facts for the window to read, and tells what happened through
// RecorderEvents and UserMessages. Runs on the recorder thread (RecorderThread).
class TakeRecorder {
public:
    using WriterFactory = TakeWriter::Factory;

    // Audio lost at a change of the default output is told from this length on.
    static constexpr std::int64_t kReportedSwitchLossMs = 100;

    // What a start needs besides the settings: a name the user chose in the save dialog (empty
    // when they cancelled or none was asked for) and the scheduled event it records, if any.
    struct StartRequest {
        Config settings;
        TakeNamer::Take take;
        TrackTags track; // what the player plays at the start, if anything is known
    };

    TakeRecorder(RecorderEvents& events, UserMessages& messages, const Clock& clock);
    ~TakeRecorder();

    void setRecordingFormat(const WaveFormat& format);
    const WaveFormat& recordingFormat() const { return m_recordingFormat; }
    void setWriterFactory(WriterFactory factory) { m_file.setFactory(std::move(factory)); }
    // Settings that matter to a running take, which keeps its splitting mode until it ends; the
    // naming counter stays the recorder's own.
    void applySettings(const Config& settings);

    // One PCM block of interleaved 16-bit stereo from the capture, valid during the call. A block
    // larger than kMaxPcmBlockBytes is taken in pieces, never cut. `tracks`, if any: the block's
    // frames of each side of a mix (TrackRing's layout), which a take that keeps tracks writes
    // into their own files; the rules look at the mix alone.
    void processBlock(const void* data, int size, const std::int16_t* tracks = nullptr);

    void start(const StartRequest& request);
    // A stop placed in the audio closes the file here. Within a block (the auto-stop), with
    // `afterThisBlock`, the file takes that block and closes after it, unless it is paused.
    void stop(bool afterThisBlock = false);
    void togglePause();
    // The recorded player went on to another track, between the last frame handed over and the
    // next one: with "split at track changes" a running take ends there and the next one begins
    // with the next frame, both named and tagged after their tracks. Without the split (or with
    // chapters), a file begun before any track was known is named and tagged after the first one
    // it holds, when it is finished.
    void beginTrack(const TrackTags& track);
    // A mark between the last frame handed over and the next: with chapters on, a chapter of the
    // file being written titled `title` (numbered when empty); otherwise the take goes on in a
    // new file, as at a track change.
    void mark(const QString& title);
    void finishRecording();
    // The capture lost audio (the reader of its ring fell behind, or the default output
    // changed); silence of its length stands in for it. Told as an event while a take runs: a
    // loss of the reader falling behind once per take, a longer loss at an output change each
    // time; a server's outage is the capture's to tell.
    void audioLost(const AudioLoss& loss);

    // Keeps the last `minutes` of every block from now on, whether or not a take runs; 0 lets go
    // of what was kept and of its memory. The memory is taken here, once.
    void setReplayMinutes(int minutes);
    bool replayOn() const { return m_replay.isOn(); }
    // Whether anyone sees the short-term loudness (the level meter's tooltip); while nobody does,
    // it is not measured. Shown again, it starts anew and tells nothing for its first 3 seconds.
    void setShortTermLoudnessShown(bool shown);
    // The last `seconds` kept (all that is kept when that is less) and the file they go to, named
    // by the naming expression of `settings` as a take's file.
    ReplayRequest replayRequest(const Config& settings, int seconds);

    const RecorderFacts& state() const { return m_state; }
    // The latest block, state().lastBlockLength bytes, for the spectrum.
    const std::uint8_t* lastBlock() const { return m_lastBlock.data(); }

private:
    enum class OpenResult { Opened, NoName, Failed };
    enum class StartKind { User, NextPart };

    void processPiece(const void* data, int size, const std::uint8_t* tracks);
    // The bytes of tracks that go with `bytes` of the mix.
    std::size_t trackBytes(std::size_t bytes) const { return bytes * static_cast<std::size_t>(m_trackScale); }
    // The take's file and its side files go: a silent file that makes way, or a too-short one.
    void removeTakeFiles(const QString& path);
    void applyVoxRule();
    void applySplitAndStopRules();
    void beginRecording(StartKind kind);
    void continueVoxPassage();
    void restartFileForTrack();
    // With chapters of passages, a passage that ends in silence leaves its file open for the
    // next one, which becomes its next chapter.
    bool passagesAreChapters() const;
    void endPassageInFile();
    void beginPassageInFile();
    // A chapter of the file being written, from where the next frame goes into it; kept beside
    // the file as a cue sheet until the file holds it, so a crash loses none.
    // `firstTitle` names the chapter from the file's start that the first one after it makes.
    void addChapter(const QString& title, const QString& firstTitle = QString());
    void saveChapters();
    std::int64_t nextFileFrame() const;
    void startNextPart();
    // Writes what VOX kept from before the passage into the file just opened; returns its
    // length in frames.
    std::int64_t writePreRoll();
    // The quiet blocks of a VOX passage wait in m_heldSilence: all of them go into the file when
    // sound returns, only the post-roll when the passage ends. Each is false when the writer
    // failed and the recording stopped.
    bool holdsSilence() const;
    bool holdSilence(const std::uint8_t* data, int size, const std::uint8_t* tracks);
    bool releaseHeldSilence();
    bool writeSilenceTail();
    int postRollBytes() const;
    bool writeHeld(int bytes);
    bool writePieces(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
        std::span<const std::uint8_t> tracksFirst = {}, std::span<const std::uint8_t> tracksSecond = {});
    // Hands audio to the writer (and its tracks, when the take keeps them); false when the writer
    // failed and the recording stopped.
    bool writeAudio(const std::uint8_t* data, int size, const std::uint8_t* tracks = nullptr);
    OpenResult openFile();
    QString openWriter(int codec, const QString& path, const WriterContext& context);
    // Tells the user through `messages`, which never waits for the window: the recorder thread's
    // messages are queued to it in order with the events.
    void tellUser(const QString& text, UserMessages::Icon icon = UserMessages::Icon::Information,
        const QString& caption = QString());
    // Completes and releases the file being written; the user is told when completing it failed.
    void closeWriter();
    // The file just closed, begun before its track was known, takes the name the naming
    // expression gives with the first track it holds; it keeps its name when that fails.
    void nameAfterFirstTrack();
    void continueInNextPart();
    void rescueRemovedFile();
    void stopAfterWriterFailure(const QString& caption, const QString& text);
    void endScheduledRun();
    void showReady();
    void showStatus(RecorderStatus status);
    void tell(RecorderEvent::Kind kind, const QString& path = QString());
    // Whole seconds in `frames` of the recording format.
    std::int64_t secondsOf(std::int64_t frames) const;
    void updateLengths();
    // Tells once per silent stretch of the file being written that it lasted the alarm's time.
    void watchForLongSilence(std::int64_t frames);

    Config m_config;
    RecorderEvents& m_events;
    UserMessages& m_messages;
    const Clock& m_clock;
    WaveFormat m_recordingFormat;

    RecorderFacts m_state;
    std::vector<std::uint8_t> m_lastBlock; // kMaxPcmBlockBytes, allocated once
    // The take keeps each side of a mix in a file of its own: the bytes of tracks for each byte
    // of the mix; 0 without.
    int m_trackScale = 0;
    bool m_fileOpen = false;
    bool m_stopPending = false;
    bool m_deletePending = false;
    bool m_timingSilence = false;
    bool m_audioLossShown = false; // in this recording
    bool m_betweenPassages = false; // a passage ended, its file stays open for the next one
    // Positions in frames of the audio handled since the recorder was made: the one time base
    // of every rule.
    std::int64_t m_position = 0;
    std::int64_t m_silenceStart = 0;
    std::int64_t m_passageStart = 0;
    std::int64_t m_takeStart = 0;
    std::int64_t m_partStart = 0; // pauses and the pre-roll shift it
    std::int64_t m_pauseStart = 0;
    RecorderStatus m_statusBeforePause = RecorderStatus::Ready;
    TrackTags m_track;
    TrackTags m_fileTrack; // what the player played when the file was opened
    // The first track the file being written holds, when none was known as it was opened.
    TrackTags m_firstTrackInFile;
    // What the automatic name of the file being written was made of.
    struct FileNaming {
        bool automatic = false;
        QString expression;
        QString event;
        int number = 0;
        QDateTime when;
    };
    FileNaming m_fileNaming;
    TakeNamer::Take m_take; // how the user's start named the take
    std::int64_t m_fileFrames = 0; // written into the file being written
    std::int16_t m_filePeak = 0; // of what the file being written took
    ChapterList m_chapters; // of the file being written
    int m_marks = 0; // set in the file being written
    bool m_chapterSaveFailureShown = false;
    QString m_reportedUnwritableFolder;
    TakeNamer m_namer;
    PreRollBuffer m_preRoll;
    HeldSilence m_heldSilence;
    // What of the held silence went into the file early because the queue was full (a silence
    // time raised during the take).
    std::int64_t m_silenceWrittenEarly = 0;
    TakeWriter m_file;
    ReplayBuffer m_replay;
    int m_replayMinutes = 0;
    std::unique_ptr<ShortTermLoudness> m_shortTerm; // for the recording format
    bool m_shortTermShown = true;
    std::int64_t m_silentFrames = 0; // of the file being written, since it last took sound
    bool m_longSilenceTold = false;
};

} // namespace aurevant
