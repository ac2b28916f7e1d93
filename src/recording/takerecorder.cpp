#include "recording/takerecorder.h"

#include "audio/trackring.h"
#include "base/clock.h"
#include "base/messages.h"
#include "naming/autonames.h"
#include "recording/peaks.h"
#include "settings/config.h"
#include "settings/systemhelpers.h"
#include "writers/codectable.h"
#include "writers/outputfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace aurevant {

namespace {

constexpr int kDefaultRate = 44100;
// The Splitter page's longest silence; a longer one from an edited file still works, writing
// what does not fit into the held silence early.
constexpr int kLongestSilenceSeconds = 60;

// The loudest a file may be and still hold nothing but the silence before a player starts.
constexpr std::int16_t kSilencePeak = 32; // -60 dBFS

// A chapter of a track is titled as players list tracks: "Artist - Title".
QString trackChapterTitle(const TrackTags& track)
{
    if (track.artist.isEmpty() || track.title.isEmpty())
        return track.title.isEmpty() ? track.artist : track.title;
    return track.artist + QStringLiteral(" - ") + track.title;
}

} // namespace

TakeRecorder::TakeRecorder(RecorderEvents& events, UserMessages& messages, const Clock& clock)
    : m_events(events), m_messages(messages), m_clock(clock), m_namer(clock)
{
    m_namer.setFolderMissing([this](const QString& folder, const QString& fallback) {
        tellUser(QCoreApplication::translate("TakeRecorder",
            "The output folder \"%1\" does not exist.\r\n"
            "Recordings are saved in \"%2\" until it is available again.")
                     .arg(folder, fallback));
    });
    m_lastBlock.assign(kMaxPcmBlockBytes, 0);
    setRecordingFormat(makePcmFormat(kDefaultRate, 2));
}

TakeRecorder::~TakeRecorder() = default;

void TakeRecorder::setRecordingFormat(const WaveFormat& format)
{
    const WaveFormat previous = m_recordingFormat;
    m_recordingFormat =
        format.samplesPerSec == 0 ? makePcmFormat(kDefaultRate, format.channels ? format.channels : 2) : format;
    m_state.rate = m_recordingFormat.samplesPerSec;
    if (!m_shortTerm || previous.samplesPerSec != m_recordingFormat.samplesPerSec ||
        previous.channels != m_recordingFormat.channels) {
        m_shortTerm = std::make_unique<ShortTermLoudness>(m_recordingFormat.samplesPerSec, m_recordingFormat.channels);
        m_state.shortTermLufs = std::numeric_limits<double>::quiet_NaN();
    }
    if (m_replayMinutes > 0)
        m_replay.setLength(m_replayMinutes * 60, m_recordingFormat);
}

void TakeRecorder::setShortTermLoudnessShown(bool shown)
{
    if (shown == m_shortTermShown)
        return;
    m_shortTermShown = shown;
    m_state.shortTermLufs = std::numeric_limits<double>::quiet_NaN();
    if (shown)
        m_shortTerm = std::make_unique<ShortTermLoudness>(m_recordingFormat.samplesPerSec, m_recordingFormat.channels);
}

void TakeRecorder::setReplayMinutes(int minutes)
{
    minutes = std::max(minutes, 0);
    if (minutes == m_replayMinutes)
        return;
    m_replayMinutes = minutes;
    m_replay.setLength(m_replayMinutes * 60, m_recordingFormat);
}

ReplayRequest TakeRecorder::replayRequest(const Config& settings, int seconds)
{
    ReplayRequest request;
    request.clip = m_replay.clip(std::int64_t{std::max(seconds, 0)} * m_recordingFormat.samplesPerSec);
    request.codec = validCodecIndex(settings.codec);
    // Always by the naming expression: nobody is asked for a name.
    Config naming = settings;
    naming.autoName = true;
    TakeNamer namer(m_clock);
    namer.beginTake(naming, TakeNamer::Take());
    request.path = namer.nextPath(namer.folder(), 0, codecInfo(request.codec).extension);
    request.context.format = m_recordingFormat;
    request.context.mp3BitrateIndex = settings.mp3BitrateIndex;
    request.context.oggQuality = settings.oggQuality;
    request.context.flacLevel = settings.flacLevel;
    request.context.opusKbps = settings.opusKbps;
    request.context.loudnessTags = settings.writeLoudnessTags;
    return request;
}

void TakeRecorder::applySettings(const Config& settings)
{
    // A take keeps the way it splits (sound-activated or not, by time or not) until it ends: a
    // switch in the middle would strand it, listening with no rule left to open a file.
    const bool takeRuns = m_state.armed || m_state.writing || m_fileOpen;
    const bool vox = m_config.vox;
    const bool splitByTime = m_config.splitByTime;
    const bool chapters = m_config.chapters;
    const bool chapterPassages = m_config.chapterPassages;
    m_config = settings;
    if (takeRuns) {
        m_config.vox = vox;
        m_config.splitByTime = splitByTime;
        m_config.chapters = chapters;
        m_config.chapterPassages = chapterPassages;
    }
    m_namer.applySettings(m_config);
}

std::int64_t TakeRecorder::secondsOf(std::int64_t frames) const
{
    return frames / std::max<std::int64_t>(m_recordingFormat.samplesPerSec, 1);
}

void TakeRecorder::updateLengths()
{
    m_state.partFrames = (m_state.paused ? m_pauseStart : m_position) - m_partStart;
    m_state.takeFrames = m_position - m_takeStart;
}

void TakeRecorder::showStatus(RecorderStatus status)
{
    m_state.status = status;
}

void TakeRecorder::tell(RecorderEvent::Kind kind, const QString& path)
{
    RecorderEvent event;
    event.kind = kind;
    event.path = path;
    event.removed = kind == RecorderEvent::Kind::FileFinished && !QFileInfo::exists(path);
    m_events.tell(event);
}

void TakeRecorder::processBlock(const void* data, int size, const std::int16_t* tracks)
{
    static_assert(kMaxPcmBlockBytes % 4 == 0, "pieces of whole stereo frames");
    m_replay.keep(data, size);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Tracks go with a take that keeps them; the rules never look at them.
    const auto* trackBytes = m_trackScale > 0 ? reinterpret_cast<const std::uint8_t*>(tracks) : nullptr;
    for (; size > kMaxPcmBlockBytes; size -= kMaxPcmBlockBytes, bytes += kMaxPcmBlockBytes) {
        processPiece(bytes, kMaxPcmBlockBytes, trackBytes);
        if (trackBytes)
            trackBytes += this->trackBytes(kMaxPcmBlockBytes);
    }
    processPiece(bytes, std::max(size, 0), trackBytes);
}

void TakeRecorder::processPiece(const void* data, int size, const std::uint8_t* tracks)
{
    std::memcpy(m_lastBlock.data(), data, static_cast<std::size_t>(size));
    m_state.lastBlockLength = size;
    // Every rule counts the audio handled, never the clock: a backlog read in a burst after a
    // stall is the same audio as when it came in time. This block counts as heard.
    m_position += size / std::max<int>(m_recordingFormat.blockAlign, 1);
    // Only a recording is watched for audio that stops coming; listening alone reads no clock.
    if (m_state.writing || m_state.armed)
        m_state.lastBlockTime = m_clock.monotonicMs();

    if (m_recordingFormat.channels == 2) {
        const StereoPeaks peaks = stereoPeaks(m_lastBlock.data(), size);
        m_state.peakLeft = peaks.left;
        m_state.peakRight = peaks.right;
    } else {
        m_state.peakLeft = m_state.peakRight = monoPeak(m_lastBlock.data(), size);
    }
    if (m_shortTermShown) {
        const int frameBytes = 2 * std::max<int>(m_recordingFormat.channels, 1);
        m_shortTerm->add(reinterpret_cast<const std::int16_t*>(m_lastBlock.data()), size / frameBytes);
        m_state.shortTermLufs = m_shortTerm->lufs().value_or(std::numeric_limits<double>::quiet_NaN());
    }

    if (!m_state.paused) {
        applyVoxRule();
        applySplitAndStopRules();
        if (m_state.writing && m_file.isOpen()) {
            m_filePeak = std::max({m_filePeak, m_state.peakLeft, m_state.peakRight});
            if (holdsSilence())
                holdSilence(m_lastBlock.data(), m_state.lastBlockLength, tracks);
            else if (releaseHeldSilence())
                writeAudio(m_lastBlock.data(), m_state.lastBlockLength, tracks);
        } else if (m_state.armed)
            m_preRoll.keep(m_lastBlock.data(), size, tracks);
    }

    watchForLongSilence(size / std::max<int>(m_recordingFormat.blockAlign, 1));
    if (m_stopPending)
        finishRecording();
    updateLengths();
}

// Counted in the audio handled, as every rule is; VOX listening for sound is quiet by design.
void TakeRecorder::watchForLongSilence(std::int64_t frames)
{
    if (!m_state.writing || m_state.paused || m_config.silenceAlarmMinutes <= 0 ||
        std::max(m_state.peakLeft, m_state.peakRight) > kSilencePeak) {
        m_silentFrames = 0;
        m_longSilenceTold = false;
        return;
    }
    m_silentFrames += frames;
    const std::int64_t rate = std::max<std::int64_t>(m_recordingFormat.samplesPerSec, 1);
    if (m_longSilenceTold || m_silentFrames < std::int64_t{m_config.silenceAlarmMinutes} * 60 * rate)
        return;
    m_longSilenceTold = true;
    RecorderEvent event;
    event.kind = RecorderEvent::Kind::LongSilence;
    event.path = m_state.currentFile;
    event.silenceBegan = m_clock.now().addMSecs(-m_silentFrames * 1000 / rate);
    m_events.tell(event);
}

void TakeRecorder::applyVoxRule()
{
    if (!m_config.vox || !m_state.armed)
        return;

    const int level = std::max(m_state.peakLeft, m_state.peakRight);
    if (level >= m_config.threshold) {
        m_state.writing = true;
        if (m_betweenPassages) {
            beginPassageInFile();
            if (!m_file.isOpen())
                return;
        } else if (!m_fileOpen) {
            if (openFile() == OpenResult::Failed)
                return;
            // The pre-roll belongs to the passage: it counts for the too-short rule and the split.
            const std::int64_t preRollFrames = writePreRoll();
            if (!m_file.isOpen())
                return;
            m_passageStart = m_position - preRollFrames;
            m_partStart -= preRollFrames;
        } else if (!releaseHeldSilence()) {
            return;
        }
        m_timingSilence = false;
        showStatus(RecorderStatus::Recording);
    } else if (m_timingSilence) {
        if (secondsOf(m_position - m_silenceStart) >= m_config.silenceSeconds) {
            m_timingSilence = false;
            if (m_state.writing && passagesAreChapters()) {
                endPassageInFile();
            } else if (m_state.writing) {
                const std::int64_t sound = secondsOf(m_position - m_passageStart) - m_config.silenceSeconds;
                if (m_config.deleteShortTracks && m_config.shortestTrackSeconds > sound)
                    m_deletePending = true;
                m_stopPending = true;
                showStatus(RecorderStatus::Listening);
            }
        }
    } else {
        m_silenceStart = m_position;
        m_timingSilence = true;
    }
}

void TakeRecorder::applySplitAndStopRules()
{
    if (m_state.writing) {
        // A stop asked for before or in this block wins: the file closes after this block. A
        // passage in its held silence splits when sound returns, or ends without a part of
        // silence alone.
        if (m_config.splitByTime && !m_stopPending && m_heldSilence.isEmpty() &&
            secondsOf(m_position - m_partStart) > m_config.splitSeconds) {
            startNextPart();
        }
    } else {
        // Parts are counted within one recording only; the next one starts without a suffix.
        m_state.partCount = 0;
    }

    if (m_config.autoStop && secondsOf(m_position - m_takeStart) > m_config.autoStopSeconds && m_state.stoppable()) {
        endScheduledRun();
        stop(true);
    }
}

std::int64_t TakeRecorder::writePreRoll()
{
    const int bytes = m_preRoll.size();
    const PreRollBuffer::Pieces pieces = m_preRoll.pieces();
    if (!writePieces(pieces.first, pieces.second, pieces.tracksFirst, pieces.tracksSecond))
        return 0;
    m_preRoll.clear();
    return bytes / std::max<int>(m_recordingFormat.blockAlign, 1);
}

bool TakeRecorder::writePieces(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second,
    std::span<const std::uint8_t> tracksFirst, std::span<const std::uint8_t> tracksSecond)
{
    const std::pair<std::span<const std::uint8_t>, std::span<const std::uint8_t>> pieces[] = {
        {first, tracksFirst}, {second, tracksSecond}};
    for (const auto& [piece, tracks] : pieces) {
        for (std::size_t offset = 0; offset < piece.size(); offset += kMaxPcmBlockBytes) {
            const auto size = std::min(piece.size() - offset, std::size_t{kMaxPcmBlockBytes});
            const std::uint8_t* pieceTracks = tracks.empty() ? nullptr : tracks.data() + trackBytes(offset);
            if (!writeAudio(piece.data() + offset, static_cast<int>(size), pieceTracks))
                return false;
        }
    }
    return true;
}

bool TakeRecorder::holdsSilence() const
{
    return m_config.vox && std::max(m_state.peakLeft, m_state.peakRight) < m_config.threshold;
}

bool TakeRecorder::holdSilence(const std::uint8_t* data, int size, const std::uint8_t* tracks)
{
    if (size > m_heldSilence.capacity())
        return releaseHeldSilence() && writeAudio(data, size, tracks);
    if (size > m_heldSilence.room()) {
        const int early = size - m_heldSilence.room();
        m_silenceWrittenEarly += early;
        if (!writeHeld(early))
            return false;
    }
    m_heldSilence.hold(data, size, tracks);
    return true;
}

bool TakeRecorder::releaseHeldSilence()
{
    m_silenceWrittenEarly = 0;
    if (m_heldSilence.isEmpty())
        return true;
    if (!m_file.isOpen()) {
        m_heldSilence.clear();
        return true;
    }
    return writeHeld(m_heldSilence.size());
}

bool TakeRecorder::writeSilenceTail()
{
    if (m_heldSilence.isEmpty() || !m_file.isOpen())
        return true;
    const std::int64_t wanted = std::max<std::int64_t>(postRollBytes() - m_silenceWrittenEarly, 0);
    const int bytes = static_cast<int>(std::min<std::int64_t>(wanted, m_heldSilence.size()));
    // A full file ends without its tail rather than start a part of silence alone.
    if (bytes == 0 || !m_file.hasRoomFor(bytes))
        return true;
    return writeHeld(bytes);
}

int TakeRecorder::postRollBytes() const
{
    const std::int64_t longest = std::int64_t{std::clamp(m_config.silenceSeconds, 0, kLongestSilenceSeconds)} * 1000;
    const std::int64_t ms = std::clamp<std::int64_t>(m_config.postRollMs, 0, longest);
    const std::int64_t frameBytes = std::max<std::int64_t>(m_recordingFormat.blockAlign, 1);
    return static_cast<int>(ms * m_recordingFormat.avgBytesPerSec / 1000 / frameBytes * frameBytes);
}

// Written from the queue only after it forgot them: a writer failure that ends the recording
// meanwhile must not find them again.
bool TakeRecorder::writeHeld(int bytes)
{
    const HeldSilence::Pieces pieces = m_heldSilence.oldest(bytes);
    m_heldSilence.drop(bytes);
    return writePieces(pieces.first, pieces.second, pieces.tracksFirst, pieces.tracksSecond);
}

bool TakeRecorder::writeAudio(const std::uint8_t* data, int size, const std::uint8_t* tracks)
{
    if (!m_file.hasRoomFor(size)) {
        continueInNextPart();
        if (!m_file.isOpen())
            return false;
    }

    int written;
    try {
        written = m_file.write(data, size, tracks);
    } catch (const WriterError& error) {
        stopAfterWriterFailure(QCoreApplication::translate("TakeRecorder", "Can not write audio file."),
            QCoreApplication::translate("TakeRecorder",
                "The recording was stopped because the file \"%1\" could not be "
                "written.\r\n%2")
                .arg(m_state.currentFile, error.message()));
        return false;
    }
    m_state.totalBytes += written;
    m_fileFrames += size / std::max<int>(m_recordingFormat.blockAlign, 1);
    rescueRemovedFile();
    return m_file.isOpen();
}

// When the folder of the file was removed during the recording, what the file holds moves into
// the music folder, and the recording goes on there.
void TakeRecorder::rescueRemovedFile()
{
    if (!m_file.removedWithFolder())
        return;
    const TakeWriter::Rescue rescue = m_file.rescueInto(musicFolder());
    const QString& removed = rescue.removedPath;
    const QString& path = rescue.newPath;
    if (rescue.error) {
        stopAfterWriterFailure(QCoreApplication::translate("TakeRecorder", "Can not write audio file."),
            QCoreApplication::translate("TakeRecorder",
                "The folder of the file \"%1\" was removed during the recording, and the recording "
                "could not be saved in \"%2\".\r\n%3")
                .arg(removed, path, systemReason(rescue.error)));
        return;
    }
    if (!m_chapters.empty()) {
        QFile::remove(cueSheetPath(m_state.currentFile));
        m_state.currentFile = path;
        saveChapters();
    }
    m_state.currentFile = path;
    tell(RecorderEvent::Kind::FileOpened, path);
    tellUser(QCoreApplication::translate("TakeRecorder",
        "The folder of the recording \"%1\" was removed.\r\n"
        "What was recorded is saved in \"%2\", and the recording goes on there.")
                 .arg(removed, path));
}

// The file format cannot hold more audio: the next block goes into the next part, named as a
// time split names its parts, so nothing is lost or repeated.
void TakeRecorder::continueInNextPart()
{
    const std::int64_t keptTakeStart = m_takeStart;
    const std::int64_t keptPartStart = m_partStart;
    const bool keptStopPending = m_stopPending;
    ++m_state.partCount;
    closeWriter();
    tell(RecorderEvent::Kind::FileFinished, m_state.currentFile);
    if (openFile() != OpenResult::Opened)
        return;
    m_takeStart = keptTakeStart;
    m_partStart = keptPartStart;
    m_stopPending = keptStopPending;
}

void TakeRecorder::start(const StartRequest& request)
{
    if (m_state.takeRuns())
        return;
    m_config = request.settings;
    m_silentFrames = 0;
    m_longSilenceTold = false;
    m_namer.beginTake(m_config, request.take);
    m_take = request.take;
    m_trackScale = m_config.source.kind == SourceChoice::Kind::OutputAndInput && m_config.source.separateTracks &&
            m_recordingFormat.channels == 2
        ? TrackRing::kFrameBytes / m_recordingFormat.blockAlign
        : 0;
    m_track = request.track;
    m_namer.setTrack(m_track);
    m_state.counter = m_namer.counter();
    beginRecording(StartKind::User);
    updateLengths();
}

void TakeRecorder::beginRecording(StartKind kind)
{
    m_state.lastBlockTime = m_clock.monotonicMs();
    if (kind == StartKind::User)
        m_audioLossShown = false;
    m_state.paused = false;
    m_state.soundActivated = m_config.vox;

    if (m_config.vox) {
        const auto preRollBytes = std::int64_t{m_config.preRollMs} * m_recordingFormat.avgBytesPerSec / 1000;
        m_preRoll.setCapacity(static_cast<int>(preRollBytes), m_recordingFormat.blockAlign, m_trackScale);
        // The silence that ends a passage, and a second for blocks that come in a burst.
        const std::int64_t silenceSeconds = std::clamp(m_config.silenceSeconds, 0, kLongestSilenceSeconds);
        const std::int64_t heldBytes = (silenceSeconds + 1) * m_recordingFormat.avgBytesPerSec + kMaxPcmBlockBytes;
        m_heldSilence.reserve(static_cast<int>(std::min<std::int64_t>(heldBytes, INT_MAX)), m_trackScale);
        m_silenceWrittenEarly = 0;
        showStatus(RecorderStatus::Listening);
        m_state.armed = true;
        m_fileOpen = false;
        m_takeStart = m_position; // auto-stop measures from the start of listening
        return;
    }

    switch (openFile()) {
    case OpenResult::Opened:
        showStatus(RecorderStatus::Recording);
        if (kind == StartKind::User && m_config.pauseAtStart && !m_config.autoName)
            togglePause();
        break;
    case OpenResult::NoName:
        m_fileOpen = false;
        break;
    case OpenResult::Failed:
        break;
    }
}

void TakeRecorder::beginTrack(const TrackTags& track)
{
    m_track = track;
    m_namer.setTrack(m_track);
    if (m_fileTrack.isEmpty() && !track.isEmpty() && m_filePeak <= kSilencePeak && m_chapters.empty() &&
        m_state.writing && m_file.isOpen() && !m_state.paused && !m_stopPending) {
        restartFileForTrack();
        return;
    }
    // A file opened before the player told its track is named and tagged after the first one it
    // holds; split at the change, it holds only audio from before the track and stays untitled.
    if (m_fileTrack.isEmpty() && m_firstTrackInFile.isEmpty() && !track.isEmpty() && m_file.isOpen() &&
        !m_stopPending && (!m_config.splitAtTrackChanges || m_config.chapters))
        m_firstTrackInFile = track;
    if (!m_config.splitAtTrackChanges || !m_state.writing || !m_file.isOpen() || m_state.paused || m_stopPending)
        return;
    // As a passage that ends in silence: a track too short for the rule goes.
    if (m_config.chapters) {
        addChapter(trackChapterTitle(track));
        return;
    }
    if (m_config.vox && m_state.armed && m_config.deleteShortTracks &&
        secondsOf(m_position - m_passageStart) < m_config.shortestTrackSeconds)
        m_deletePending = true;
    startNextPart();
}

// A file begun before the player played holds only silence: it makes way for the file of the
// first track, named and tagged after it, from the next frame on.
void TakeRecorder::restartFileForTrack()
{
    const std::int64_t keptTakeStart = m_takeStart;
    const QString silent = m_state.currentFile;
    m_firstTrackInFile = {};
    m_heldSilence.clear();
    m_silenceWrittenEarly = 0;
    closeWriter();
    removeTakeFiles(silent);
    m_namer.giveNumberBack();
    tell(RecorderEvent::Kind::FileFinished, silent);
    if (openFile() == OpenResult::Opened) {
        m_takeStart = keptTakeStart;
        if (m_config.vox && m_state.armed)
            m_passageStart = m_position;
    }
}

// The take goes on in a new file, from the next frame on.
void TakeRecorder::startNextPart()
{
    ++m_state.partCount;
    const std::int64_t keptTakeStart = m_takeStart;
    finishRecording();
    beginRecording(StartKind::NextPart);
    m_takeStart = keptTakeStart;
    if (m_config.vox && m_state.armed)
        continueVoxPassage();
    updateLengths();
}

bool TakeRecorder::passagesAreChapters() const
{
    return m_config.vox && m_config.chapters && m_config.chapterPassages;
}

// What of the silence after the passage does not go into the file was heard before the next one.
void TakeRecorder::endPassageInFile()
{
    if (!writeSilenceTail())
        return;
    const HeldSilence::Pieces rest = m_heldSilence.oldest(m_heldSilence.size());
    m_preRoll.keep(rest.first.data(), static_cast<int>(rest.first.size()), rest.tracksFirst.data());
    m_preRoll.keep(rest.second.data(), static_cast<int>(rest.second.size()), rest.tracksSecond.data());
    m_heldSilence.clear();
    m_silenceWrittenEarly = 0;
    m_state.writing = false;
    m_betweenPassages = true;
    showStatus(RecorderStatus::Listening);
}

void TakeRecorder::beginPassageInFile()
{
    m_betweenPassages = false;
    const int passage = static_cast<int>(std::max<std::size_t>(m_chapters.size(), 1)) + 1;
    const QString title = m_track.isEmpty() ? QCoreApplication::translate("TakeRecorder", "Passage %1").arg(passage)
                                            : trackChapterTitle(m_track);
    addChapter(title, QCoreApplication::translate("TakeRecorder", "Passage %1").arg(1));
    const std::int64_t preRollFrames = writePreRoll();
    m_passageStart = m_position - preRollFrames;
}

void TakeRecorder::mark(const QString& title)
{
    if (!m_state.writing || !m_file.isOpen() || m_stopPending)
        return;
    ++m_marks;
    if (m_config.chapters) {
        addChapter(title.isEmpty() ? QCoreApplication::translate("TakeRecorder", "Mark %1").arg(m_marks) : title);
        return;
    }
    if (!m_state.paused)
        startNextPart();
}

std::int64_t TakeRecorder::nextFileFrame() const
{
    return m_fileFrames + m_heldSilence.size() / std::max<int>(m_recordingFormat.blockAlign, 1);
}

void TakeRecorder::addChapter(const QString& title, const QString& firstTitle)
{
    const std::int64_t at = nextFileFrame();
    if (!m_chapters.empty() && m_chapters.back().startFrame == at) {
        // Two at one place: the later one names it.
        m_chapters.back().title = title;
    } else {
        if (m_chapters.empty() && at > 0) {
            const QString opening = trackChapterTitle(m_fileTrack);
            m_chapters.push_back({0,
                !opening.isEmpty()          ? opening
                    : !firstTitle.isEmpty() ? firstTitle
                                            : QCoreApplication::translate("TakeRecorder", "Start")});
        }
        m_chapters.push_back({at, title});
    }
    m_state.chapterCount = static_cast<int>(m_chapters.size());
    saveChapters();
}

void TakeRecorder::saveChapters()
{
    if (const int error = saveCueSheet(m_state.currentFile, m_chapters, m_recordingFormat.samplesPerSec)) {
        if (!m_chapterSaveFailureShown)
            tellUser(QCoreApplication::translate("TakeRecorder",
                         "The chapters of \"%1\" could not be kept beside it; the file gets them when it is "
                         "finished.\r\n%2")
                         .arg(m_state.currentFile, systemReason(error)),
                UserMessages::Icon::Warning);
        m_chapterSaveFailureShown = true;
    }
}

// A passage that crosses the split limit goes on in the next part, starting with the block that
// crossed it.
void TakeRecorder::continueVoxPassage()
{
    m_state.writing = true;
    if (openFile() != OpenResult::Opened)
        return;
    m_passageStart = m_position;
    showStatus(RecorderStatus::Recording);
}

TakeRecorder::OpenResult TakeRecorder::openFile()
{
    m_fileOpen = true;
    m_state.totalBytes = 0;

    const QString folder = m_namer.folder();
    const int codec = validCodecIndex(m_config.codec);
    m_state.codec = codec;
    const QDateTime namedAt = m_clock.now();
    m_state.currentFile = m_namer.nextPath(folder, m_state.partCount, codecInfo(codec).extension);
    m_state.counter = m_namer.counter();
    if (m_state.currentFile.isEmpty())
        return OpenResult::NoName;
    // As the namer names a file by the expression, with the number it just took.
    m_fileNaming.automatic =
        !(m_take.scheduled && !m_take.baseName.isEmpty()) && (m_config.autoName || m_take.scheduled || m_config.vox);
    m_fileNaming.expression = m_config.expression;
    m_fileNaming.event = m_take.scheduled ? m_take.eventName : QString();
    m_fileNaming.number = m_config.startNumber + m_namer.counter() - (usesNumber(m_config.expression) ? 1 : 0);
    m_fileNaming.when = namedAt;
    m_firstTrackInFile = {};

    m_stopPending = false;
    m_partStart = m_position;
    m_fileFrames = 0;
    m_chapters.clear();
    m_marks = 0;
    m_state.chapterCount = 0;
    m_chapterSaveFailureShown = false;
    m_fileTrack = m_track;
    m_filePeak = 0;
    // Listening counts from the user's start, whatever passages come.
    if (!m_state.armed)
        m_takeStart = m_partStart;

    WriterContext context;
    context.format = m_recordingFormat;
    context.mp3BitrateIndex = m_config.mp3BitrateIndex;
    context.oggQuality = m_config.oggQuality;
    context.flacLevel = m_config.flacLevel;
    context.opusKbps = m_config.opusKbps;
    context.loudnessTags = m_config.writeLoudnessTags;
    context.replaceExisting = m_namer.replaceConfirmed();
    context.trackTags = m_track;
    context.trackTagsLater = m_track.isEmpty();
    context.chapters = m_config.chapters;
    context.messages = &m_messages;
    try {
        m_state.currentFile = openWriter(codec, m_state.currentFile, context);
    } catch (const WriterError& error) {
        QString folderText = QStringLiteral("\"%1\"").arg(m_config.outputFolder);
        if (!QFileInfo(m_config.outputFolder).isDir())
            folderText += QCoreApplication::translate("TakeRecorder", " (it does not exist; tried \"%1\")")
                              .arg(QFileInfo(m_state.currentFile).absolutePath());
        stopAfterWriterFailure(QCoreApplication::translate("TakeRecorder", "Can not create audio file."),
            QCoreApplication::translate("TakeRecorder",
                "Please open Settings window and check the Output Folder %1.\r\n"
                "Perhaps it is write-protected or you do not have permissions to "
                "create files in this folder.\r\n%2")
                .arg(folderText, error.message()));
        return OpenResult::Failed;
    }
    m_state.writing = true;
    tell(RecorderEvent::Kind::FileOpened, m_state.currentFile);
    return OpenResult::Opened;
}

// A folder the program may not write to (read-only, or its permissions) gives way to the music
// folder, as a missing one does; nothing the capture brought is lost meanwhile. What a failed
// creation left of a file of ours goes: nothing unplayable stays behind.
QString TakeRecorder::openWriter(int codec, const QString& path, const WriterContext& context)
{
    const bool existed = QFileInfo::exists(path);
    try {
        return m_file.open(codec, path, context, m_trackScale > 0);
    } catch (const WriterError& error) {
        if (!existed)
            QFile::remove(path);
        const QString fallback = QDir(musicFolder()).filePath(QFileInfo(path).fileName());
        const bool notWritable = error.code() == EACCES || error.code() == EROFS || error.code() == EPERM;
        if (!notWritable || QFileInfo(path).absolutePath() == QFileInfo(fallback).absolutePath())
            throw;
        const QString folder = QFileInfo(path).absolutePath();
        const bool fallbackExisted = QFileInfo::exists(fallback);
        QString opened;
        try {
            opened = m_file.open(codec, fallback, context, m_trackScale > 0);
        } catch (const WriterError&) {
            if (!fallbackExisted)
                QFile::remove(fallback);
            throw error;
        }
        if (m_reportedUnwritableFolder != folder) {
            m_reportedUnwritableFolder = folder;
            tellUser(QCoreApplication::translate("TakeRecorder",
                         "The output folder \"%1\" cannot be written to (%2).\r\n"
                         "Recordings are saved in \"%3\" until it can.")
                         .arg(folder, error.message(), QFileInfo(opened).absolutePath()),
                UserMessages::Icon::Warning);
        }
        return opened;
    }
}

void TakeRecorder::tellUser(const QString& text, UserMessages::Icon icon, const QString& caption)
{
    m_messages.showMessage(icon, caption, text);
}

void TakeRecorder::closeWriter()
{
    m_file.setChapters(std::exchange(m_chapters, {}));
    m_betweenPassages = false;
    const bool named = m_file.isOpen() && !m_firstTrackInFile.isEmpty();
    if (named)
        m_file.setTrackTags(m_firstTrackInFile);
    const std::optional<QString> failure = m_file.close();
    if (named)
        nameAfterFirstTrack();
    m_firstTrackInFile = {};
    if (failure) {
        // Told, never waited for: a split goes on recording into the next file meanwhile.
        tellUser(QCoreApplication::translate("TakeRecorder",
                     "The end of the file \"%1\" could not be written; the file ends "
                     "on what was written before.\r\n%2")
                     .arg(m_state.currentFile, *failure),
            UserMessages::Icon::Error, QCoreApplication::translate("TakeRecorder", "Can not write audio file."));
    }
}

void TakeRecorder::nameAfterFirstTrack()
{
    if (!m_fileNaming.automatic)
        return;
    const auto nameWith = [this](const TrackTags& track) {
        return safeFileName(expandNameExpression(m_fileNaming.expression,
            NameTexts{m_fileNaming.event, track.title, track.artist}, m_fileNaming.number, m_fileNaming.when));
    };
    const QString name = nameWith(m_firstTrackInFile);
    const QString old = m_state.currentFile;
    const QFileInfo oldInfo(old);
    // An expression without TITLE and ARTIST names the file as it is.
    if (name.isEmpty() || name == nameWith({}) || !oldInfo.exists())
        return;
    const QString path = unusedFileName(oldInfo.dir().filePath(name + QLatin1Char('.') + oldInfo.suffix()));
    if (!QFile::rename(old, path))
        return;
    const QString oldCueSheet = cueSheetPath(old);
    // A cue sheet that cannot follow keeps the file beside it, under the old name.
    if (QFileInfo::exists(oldCueSheet) && !QFile::rename(oldCueSheet, cueSheetPath(path)) && QFile::rename(path, old))
        return;
    m_state.currentFile = path;
    // The sides take the new name too; one whose name is taken keeps its own.
    const QStringList oldTracks = m_file.trackPaths();
    const QStringList newTracks = TakeWriter::trackPathsFor(path);
    for (qsizetype side = 0; side < oldTracks.size() && side < newTracks.size(); ++side) {
        if (QFileInfo::exists(newTracks[side]) || !QFile::rename(oldTracks[side], newTracks[side]))
            continue;
        const QString trackCueSheet = cueSheetPath(oldTracks[side]);
        if (QFileInfo::exists(trackCueSheet))
            QFile::rename(trackCueSheet, cueSheetPath(newTracks[side]));
    }
}

void TakeRecorder::removeTakeFiles(const QString& path)
{
    QFile::remove(path);
    QFile::remove(cueSheetPath(path));
    // The side files of the file closed last, which is this one.
    if (m_trackScale == 0)
        return;
    for (const QString& track : m_file.trackPaths()) {
        QFile::remove(track);
        QFile::remove(cueSheetPath(track));
    }
}

void TakeRecorder::showReady()
{
    showStatus(RecorderStatus::Ready);
    m_state.soundActivated = false;
}

void TakeRecorder::finishRecording()
{
    // A writer that failed on the tail has ended the recording already.
    if (!writeSilenceTail())
        return;
    if (m_state.armed) {
        m_fileOpen = false;
        showStatus(RecorderStatus::Listening);
    } else {
        showReady();
    }
    m_stopPending = false;
    m_state.stopping = false;
    m_state.writing = false;
    m_preRoll.clear();
    // The silence left out of the file was heard before whatever passage comes next.
    if (m_state.armed) {
        const HeldSilence::Pieces rest = m_heldSilence.oldest(m_heldSilence.size());
        m_preRoll.keep(rest.first.data(), static_cast<int>(rest.first.size()), rest.tracksFirst.data());
        m_preRoll.keep(rest.second.data(), static_cast<int>(rest.second.size()), rest.tracksSecond.data());
    }
    m_heldSilence.clear();
    m_silenceWrittenEarly = 0;

    closeWriter();

    if (m_config.vox && m_state.armed && m_config.deleteShortTracks && m_deletePending &&
        QFile::exists(m_state.currentFile)) {
        removeTakeFiles(m_state.currentFile);
        m_namer.giveNumberBack();
        m_state.counter = m_namer.counter();
    }

    m_deletePending = false;
    tell(RecorderEvent::Kind::FileFinished, m_state.currentFile);
}

void TakeRecorder::stop(bool afterThisBlock)
{
    // A stop that comes after another, or with no take, tells nothing: the file was told already.
    if (!m_state.takeRuns() && !m_file.isOpen())
        return;
    // Nothing from a pause goes into the file: a paused recording closes at once.
    const bool paused = m_state.paused;
    m_state.paused = false;
    m_namer.endTake();
    m_state.armed = false;
    m_stopPending = true;
    m_state.stopping = true;
    if (!afterThisBlock || paused)
        finishRecording();
    updateLengths();
}

// The scheduled event whose take ends here is over as if the user had stopped it.
void TakeRecorder::endScheduledRun()
{
    if (m_config.schedulerEnabled && m_namer.scheduled())
        tell(RecorderEvent::Kind::ScheduledRunEnded);
}

void TakeRecorder::togglePause()
{
    if (m_state.paused) {
        showStatus(m_statusBeforePause);
        m_partStart += m_position - m_pauseStart;
    } else {
        // What comes after the pause must not open with audio from before it.
        m_preRoll.clear();
        m_statusBeforePause = m_state.status;
        showStatus(RecorderStatus::Paused);
        m_pauseStart = m_position;
    }
    m_state.paused = !m_state.paused;
    updateLengths();
}

// A loss while the server was away was told by the capture, which withdraws it when the audio is
// back; the other losses are told here, while they concern a take.
void TakeRecorder::audioLost(const AudioLoss& loss)
{
    using Cause = AudioRing::Gap::Cause;
    if (!(m_state.writing || m_state.armed) || loss.cause == Cause::Outage)
        return;
    if (loss.cause == Cause::Overflow ? loss.lostMs <= 0 || m_audioLossShown : loss.lostMs <= kReportedSwitchLossMs)
        return;
    if (loss.cause == Cause::Overflow)
        m_audioLossShown = true;
    RecorderEvent event;
    event.kind = RecorderEvent::Kind::AudioLost;
    event.path = m_state.writing ? m_state.currentFile : QString();
    event.loss = loss;
    event.lossBegan = m_clock.now().addMSecs(-loss.sinceMs);
    m_events.tell(event);
}

// A failed writer ends the recording at once, before its message is told, so the blocks that
// arrive while it is shown find the recorder Ready and nothing more is written.
void TakeRecorder::stopAfterWriterFailure(const QString& caption, const QString& text)
{
    m_state.armed = false;
    m_state.paused = false;
    endScheduledRun();
    m_namer.endTake();
    if (m_file.isOpen()) {
        // Completing a file that just failed adds nothing to the message below; a file that
        // took no audio at all is no recording.
        const QString path = m_state.currentFile;
        const bool empty = m_fileFrames == 0;
        m_file.discard();
        finishRecording();
        if (empty)
            removeTakeFiles(path);
    } else {
        m_fileOpen = false;
        m_state.writing = false;
        m_stopPending = false;
        m_state.stopping = false;
        m_deletePending = false;
        showReady();
    }
    tellUser(text, UserMessages::Icon::Error, caption);
}

} // namespace aurevant
