#include "recording/recordingcontroller.h"

#include "base/clock.h"
#include "base/messages.h"
#include "loudness/loudnessmeter.h"
#include "naming/autonames.h"
#include "recording/peaks.h"
#include "settings/config.h"
#include "settings/systemhelpers.h"
#include "writers/codectable.h"
#include "writers/outputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

using Button = RecordingView::Button;

namespace {

constexpr int kDefaultRate = 44100;
// How far a numbered name moves on past existing files before it takes a " (2)" instead.
constexpr int kMaxNumberedNameTries = 10000;
// How often a file that appeared between choosing its name and creating it gets another name.
constexpr int kMaxCreateAttempts = 10;
// How often the file is checked for having been removed with its folder, in seconds of audio.
constexpr int kRemovalCheckSeconds = 4;
const QString kZeroTime = QStringLiteral("00:00:00");

} // namespace

QString formatFileSize(std::int64_t bytes)
{
    // Built in a stack buffer: it runs for every block, and one allocation for the text is enough.
    char text[64];
    if (bytes <= 1048576) {
        std::snprintf(text, sizeof text, "File Size: %lld Kb", static_cast<long long>(bytes / 1024));
        return QString::fromLatin1(text);
    }
    const double megabytes = static_cast<double>(bytes) / 1048576.0;
    char* end = std::to_chars(text, text + 32, megabytes, std::chars_format::general, 3).ptr;
    std::memcpy(end, " Mb", 4);
    QString result = QStringLiteral("File Size: ") + QLatin1String(text);
    const QString decimalPoint = QLocale().decimalPoint();
    if (decimalPoint != QLatin1String("."))
        result.replace(QLatin1Char('.'), decimalPoint);
    return result;
}

RecordingController::RecordingController(
    Config& config, RecordingView& view, UserMessages& messages, const Clock& clock)
    : m_config(config), m_view(view), m_messages(messages), m_clock(clock), m_createWriter(&createWriter),
      m_block(kMaxPcmBlockBytes)
{
    setRecordingFormat(makePcmFormat(kDefaultRate, 2));
}

RecordingController::~RecordingController() = default;

void RecordingController::setRecordingFormat(const WaveFormat& format)
{
    m_recordingFormat =
        format.samplesPerSec == 0 ? makePcmFormat(kDefaultRate, format.channels ? format.channels : 2) : format;
}

qint64 RecordingController::now() const
{
    return m_clock.monotonicMs();
}

bool RecordingController::isButtonEnabled(Button button) const
{
    return m_buttons[static_cast<int>(button)];
}

void RecordingController::setButton(Button button, bool enabled)
{
    m_buttons[static_cast<int>(button)] = enabled;
    m_view.setButtonEnabled(button, enabled);
}

void RecordingController::showStatus(int index)
{
    m_status = index;
    m_view.showStatus(index);
}

void RecordingController::processBlock(const void* data, int size)
{
    static_assert(kMaxPcmBlockBytes % 4 == 0, "pieces of whole stereo frames");
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (; size > kMaxPcmBlockBytes; size -= kMaxPcmBlockBytes, bytes += kMaxPcmBlockBytes)
        processPiece(bytes, kMaxPcmBlockBytes);
    processPiece(bytes, std::max(size, 0));
}

void RecordingController::processPiece(const void* data, int size)
{
    std::memcpy(m_block.data(), data, static_cast<std::size_t>(size));
    m_lastBlockLength = size;
    // Only a recording is watched for audio that stops coming; listening alone reads no clock.
    if (m_writing || m_armed)
        m_lastBlockTime = now();

    if (m_recordingFormat.channels == 2) {
        const StereoPeaks peaks = stereoPeaks(m_block.data(), size);
        m_peakLeft = peaks.left;
        m_peakRight = peaks.right;
    } else {
        m_peakLeft = m_peakRight = monoPeak(m_block.data(), size);
    }

    if (!m_paused) {
        applyVoxRule();
        if (m_mode == ModeRecord)
            applySplitAndStopRules();
        if (m_writing && m_writer)
            writeBlock();
        else if (m_armed)
            m_preRoll.keep(m_block.data(), size);
    }

    if (m_stopPending)
        finishRecording();
}

void RecordingController::applyVoxRule()
{
    if (!m_config.vox || !m_armed)
        return;

    const int level = std::max(m_peakLeft, m_peakRight);
    if (level >= m_config.threshold) {
        m_writing = true;
        if (!m_fileOpen) {
            if (openFile() == OpenResult::Failed)
                return;
            // The pre-roll belongs to the passage: it counts for the too-short rule and the split.
            const qint64 preRollMs = writePreRoll();
            if (!m_writer)
                return;
            m_passageStart = now() - preRollMs;
            m_recordingStart -= preRollMs;
        }
        m_timingSilence = false;
        showStatus(StatusRecording);
    } else if (m_timingSilence) {
        const qint64 t = now();
        if (wholeSecondsBetween(m_silenceStart, t) >= m_config.silenceSeconds) {
            m_timingSilence = false;
            if (m_writing) {
                const qint64 sound = wholeSecondsBetween(m_passageStart, t) - m_config.silenceSeconds;
                if (m_config.deleteShortTracks && m_config.shortestTrackSeconds > sound)
                    m_deletePending = true;
                m_stopPending = true;
                showStatus(StatusListening);
            }
        }
    } else {
        m_silenceStart = now();
        m_timingSilence = true;
    }
}

void RecordingController::applySplitAndStopRules()
{
    if (m_writing) {
        // A stop asked for before or in this block wins: the file closes after this block.
        if (m_config.splitByTime && !m_stopPending &&
            wholeSecondsBetween(m_recordingStart, now()) > m_config.splitSeconds) {
            ++m_partCount;
            const qint64 keptTakeStart = m_takeStart;
            finishRecording();
            beginRecording(StartKind::NextPart);
            m_takeStart = keptTakeStart;
            if (m_config.vox && m_armed)
                continueVoxPassage();
        }
    } else {
        // Parts are counted within one recording only; the next one starts without a suffix.
        m_partCount = 0;
    }

    if (m_config.autoStop && wholeSecondsBetween(m_takeStart, now()) > m_config.autoStopSeconds &&
        isButtonEnabled(Button::Stop))
        stop();
}

qint64 RecordingController::writePreRoll()
{
    const int bytes = m_preRoll.size();
    const PreRollBuffer::Pieces pieces = m_preRoll.pieces();
    for (const auto piece : {pieces.first, pieces.second}) {
        for (std::size_t offset = 0; offset < piece.size(); offset += kMaxPcmBlockBytes) {
            const auto size = std::min(piece.size() - offset, std::size_t{kMaxPcmBlockBytes});
            if (!writeAudio(piece.data() + offset, static_cast<int>(size)))
                return 0;
        }
    }
    m_preRoll.clear();
    return std::int64_t{bytes} * 1000 / m_recordingFormat.avgBytesPerSec;
}

void RecordingController::writeBlock()
{
    writeAudio(m_block.data(), m_lastBlockLength);
}

bool RecordingController::writeAudio(const std::uint8_t* data, int size)
{
    if (!m_writer->hasRoomFor(size)) {
        continueInNextPart();
        if (!m_writer)
            return false;
    }

    int written;
    try {
        written = m_writer->write(data, size);
    } catch (const WriterError& error) {
        stopAfterWriterFailure(QStringLiteral("Can not write audio file."),
            QStringLiteral("The recording was stopped because the file \"%1\" could not be "
                           "written.\r\n%2")
                .arg(m_currentFile, error.message()));
        return false;
    }
    m_totalBytes += written;
    m_fileSizeText = formatFileSize(m_totalBytes);
    if (m_loudness)
        m_loudness->add(reinterpret_cast<const std::int16_t*>(data), size / m_recordingFormat.blockAlign);

    m_audioSinceRemovalCheck += size;
    if (m_audioSinceRemovalCheck >= std::int64_t{kRemovalCheckSeconds} * m_recordingFormat.avgBytesPerSec) {
        m_audioSinceRemovalCheck = 0;
        if (m_writer->fileRemoved())
            rescueRemovedFile();
    }
    return m_writer != nullptr;
}

// The folder of the file was removed during the recording; the open file lives on, unnamed, until
// it is closed. What it holds moves into the music folder, and the recording goes on there.
void RecordingController::rescueRemovedFile()
{
    const QString removed = m_currentFile;
    const QString path = unusedFileName(QDir(musicFolder()).filePath(QFileInfo(removed).fileName()));
    if (const int error = m_writer->moveTo(path)) {
        stopAfterWriterFailure(QStringLiteral("Can not write audio file."),
            QStringLiteral("The folder of the file \"%1\" was removed during the recording, and the recording "
                           "could not be saved in \"%2\".\r\n%3")
                .arg(removed, path, systemReason(error)));
        return;
    }
    m_currentFile = path;
    m_view.showFileName(QStringLiteral("File:  ") + QFileInfo(m_currentFile).fileName(), m_currentFile);
    showMessageLater(QStringLiteral("The folder of the recording \"%1\" was removed.\r\n"
                                    "What was recorded is saved in \"%2\", and the recording goes on there.")
                         .arg(removed, path));
}

// The file format cannot hold more audio: the next block goes into the next part, named as a
// time split names its parts, so nothing is lost or repeated.
void RecordingController::continueInNextPart()
{
    const qint64 keptTakeStart = m_takeStart;
    const qint64 keptRecordingStart = m_recordingStart;
    const bool keptStopPending = m_stopPending;
    ++m_partCount;
    closeWriter();
    m_lastFile = m_currentFile;
    m_view.recordingFinished(m_lastFile);
    if (openFile() != OpenResult::Opened)
        return;
    m_takeStart = keptTakeStart;
    m_recordingStart = keptRecordingStart;
    m_stopPending = keptStopPending;
}

void RecordingController::start()
{
    beginRecording(StartKind::User);
}

void RecordingController::beginRecording(StartKind kind)
{
    m_lastBlockTime = now();
    if (m_capture && !m_capture->isSourceActive()) {
        showMessageLater(QStringLiteral("Current recording source is not available.\r\n"
                                        "Please choose another output in the desktop's sound settings: "
                                        "Aurevant records what the default output plays."),
            UserMessages::Icon::Warning);
        return;
    }

    if (kind == StartKind::User)
        m_audioLossShown = false;
    setButton(Button::Pause, true);
    m_mode = ModeRecord;
    m_view.setRecordLevelSlider(m_config.recordLevel);
    setButton(Button::Play, false);
    m_paused = false;

    if (m_config.vox) {
        const auto preRollBytes = std::int64_t{m_config.preRollMs} * m_recordingFormat.avgBytesPerSec / 1000;
        m_preRoll.setCapacity(static_cast<int>(preRollBytes), m_recordingFormat.blockAlign);
        showStatus(StatusListening);
        m_armed = true;
        m_fileOpen = false;
        m_takeStart = now(); // auto-stop measures from the start of listening
        setButton(Button::Start, false);
        setButton(Button::Stop, true);
        return;
    }

    switch (openFile()) {
    case OpenResult::Opened:
        setButton(Button::Folder, false);
        showStatus(StatusRecording);
        setButton(Button::Start, false);
        setButton(Button::Stop, true);
        if (kind == StartKind::User && m_config.pauseAtStart && !m_config.autoName)
            togglePause();
        break;
    case OpenResult::NoName:
        m_fileOpen = false;
        setButton(Button::Pause, false);
        setButton(Button::Play, true);
        break;
    case OpenResult::Failed:
        break;
    }
}

// A passage that crosses the split limit goes on in the next part, starting with the block that
// crossed it.
void RecordingController::continueVoxPassage()
{
    m_writing = true;
    if (openFile() != OpenResult::Opened)
        return;
    m_passageStart = now();
    showStatus(StatusRecording);
}

RecordingController::OpenResult RecordingController::openFile()
{
    m_fileOpen = true;
    m_totalBytes = 0;
    m_audioSinceRemovalCheck = 0;

    QString folder = recordingFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const int codec = validCodecIndex(m_config.codec);
    const QString ext = codecInfo(codec).extension;

    m_currentFile = choosePath(folder, ext);
    if (m_currentFile.isEmpty())
        return OpenResult::NoName;

    m_stopPending = false;
    m_recordingStart = now();
    // Listening counts from the user's start, whatever passages come.
    if (!m_armed)
        m_takeStart = m_recordingStart;

    WriterContext context;
    context.format = m_recordingFormat;
    context.mp3BitrateIndex = m_config.mp3BitrateIndex;
    context.oggQuality = m_config.oggQuality;
    context.flacLevel = m_config.flacLevel;
    context.opusKbps = m_config.opusKbps;
    context.loudnessTags = m_config.writeLoudnessTags;
    context.replaceExisting = m_replaceConfirmed;
    context.messages = &m_messages;
    m_replaceConfirmed = false;
    for (int attempt = 1;; ++attempt) {
        try {
            m_writer = m_createWriter(codec, m_currentFile, context);
            break;
        } catch (const WriterError& error) {
            // Another program took the name a moment ago.
            if (error.code() == EEXIST && !context.replaceExisting && attempt < kMaxCreateAttempts) {
                m_currentFile = unusedFileName(m_currentFile);
                continue;
            }
            QString folderText = QStringLiteral("\"%1\"").arg(m_config.outputFolder);
            if (!QFileInfo(m_config.outputFolder).isDir())
                folderText +=
                    QStringLiteral(" (it does not exist; tried \"%1\")").arg(QFileInfo(m_currentFile).absolutePath());
            stopAfterWriterFailure(QStringLiteral("Can not create audio file."),
                QStringLiteral("Please open Settings window and check the Output Folder %1.\r\n"
                               "Perhaps it is write-protected or you do not have permissions to "
                               "create files in this folder.\r\n%2")
                    .arg(folderText, error.message()));
            return OpenResult::Failed;
        }
    }
    if (!m_writer)
        return OpenResult::Failed;
    m_loudness = context.loudnessTags && codec != kCodecWav
        ? std::make_unique<LoudnessMeter>(m_recordingFormat.samplesPerSec, m_recordingFormat.channels)
        : nullptr;
    m_view.showFileName(QStringLiteral("File:  ") + QFileInfo(m_currentFile).fileName(), m_currentFile);
    m_writing = true;
    return OpenResult::Opened;
}

// The output folder, or the user's music folder while it does not exist; the setting keeps the
// user's choice, so recordings go back there once it is available again.
QString RecordingController::recordingFolder()
{
    if (QFileInfo(m_config.outputFolder).isDir())
        return m_config.outputFolder;
    const QString fallback = musicFolder();
    if (m_reportedMissingFolder != m_config.outputFolder) {
        m_reportedMissingFolder = m_config.outputFolder;
        showMessageLater(QStringLiteral("The output folder \"%1\" does not exist.\r\n"
                                        "Recordings are saved in \"%2\" until it is available again.")
                             .arg(m_config.outputFolder, fallback));
    }
    return fallback;
}

QString RecordingController::choosePath(const QString& folder, const QString& ext)
{
    m_replaceConfirmed = false;
    QString path;
    if (m_scheduled && !m_baseName.isEmpty())
        path = unusedFileName(folder + safeFileName(m_baseName) + QLatin1Char('.') + ext);
    else if (m_config.autoName || m_scheduled || m_config.vox)
        path = automaticPath(folder, ext);
    else if (m_partCount == 0)
        path = askFileName(ext);

    // Later parts of a split recording are named after the first and always go to the output folder.
    if (m_partCount > 0 && !m_baseName.isEmpty()) {
        m_replaceConfirmed = false;
        path = unusedFileName(folder + safeFileName(withoutExtension(m_baseName)) + QStringLiteral("_part") +
            QString::number(m_partCount) + QLatin1Char('.') + ext);
    }
    return path;
}

// A numbered name moves on past the files that exist; any other name gets " (2)", " (3)", ….
QString RecordingController::automaticPath(const QString& folder, const QString& ext)
{
    const auto pathOf = [&](const QString& name) { return folder + name + QLatin1Char('.') + ext; };
    QString path = pathOf(nextAutomaticName());
    if (usesNumber(m_config.expression)) {
        for (int tries = 0; QFileInfo::exists(path) && tries < kMaxNumberedNameTries; ++tries)
            path = pathOf(nextAutomaticName());
    }
    return unusedFileName(path);
}

QString RecordingController::askFileName(const QString& ext)
{
    const QString filter = codecInfo(m_config.codec).filter;
    QString chosen;
    for (;;) {
        chosen = m_view.askSaveFileName(filter, ext, m_config.outputFolder);
        if (chosen.isEmpty() || !QFileInfo::exists(chosen))
            break;
        if (m_messages.askYesNo(
                UserMessages::Icon::Error, QString(), QStringLiteral("This file already exists. Overwrite?"))) {
            m_replaceConfirmed = true;
            break;
        }
    }
    m_baseName = QFileInfo(chosen).fileName();
    return chosen;
}

void RecordingController::showMessageLater(const QString& text, UserMessages::Icon icon, const QString& caption)
{
    QTimer::singleShot(
        0, &m_laterContext, [this, text, icon, caption] { m_messages.showMessage(icon, caption, text); });
}

void RecordingController::closeWriter()
{
    if (!m_writer)
        return;
    const std::unique_ptr<AudioWriter> writer = std::move(m_writer);
    if (const std::unique_ptr<LoudnessMeter> loudness = std::move(m_loudness)) {
        if (const std::optional<Loudness> measured = loudness->result())
            writer->setReplayGain({replayGainDb(*measured), measured->truePeak});
    }
    try {
        writer->finish();
    } catch (const WriterError& error) {
        // Later: a split goes on recording into the next file meanwhile.
        showMessageLater(QStringLiteral("The end of the file \"%1\" could not be written; the file ends "
                                        "on what was written before.\r\n%2")
                             .arg(writer->fileName(), error.message()),
            UserMessages::Icon::Error, QStringLiteral("Can not write audio file."));
    }
}

void RecordingController::showReady()
{
    showStatus(StatusReady);
    setButton(Button::Start, true);
    setButton(Button::Stop, false);
    m_view.setTimeText(kZeroTime);
}

void RecordingController::finishRecording()
{
    if (m_armed) {
        m_fileOpen = false;
        showStatus(StatusListening);
    } else {
        showReady();
    }
    m_stopPending = false;
    m_writing = false;
    m_preRoll.clear();

    closeWriter();

    if (m_config.vox && m_armed && m_config.deleteShortTracks && m_deletePending && QFile::exists(m_currentFile)) {
        QFile::remove(m_currentFile);
        if (usesNumber(m_config.expression))
            --m_config.counter;
    }

    setButton(Button::Folder, true);
    m_lastFile = m_currentFile;
    m_deletePending = false;
    m_view.recordingFinished(m_lastFile);
}

void RecordingController::stop()
{
    m_paused = false;
    if (m_mode == ModeRecord) {
        if (m_config.schedulerEnabled && m_scheduled && m_scheduler)
            m_scheduler->userStoppedRunningEvent();
        m_scheduled = false;
        m_baseName.clear();
        m_armed = false;
        m_stopPending = true;
        // Without a capture thread no block comes to close the file.
        if (m_capture && !m_capture->isCaptureRunning())
            finishRecording();
    } else {
        m_mode = ModeRecord;
        m_view.setRecordLevelSlider(m_config.recordLevel);
        m_view.setTimeText(kZeroTime);
        m_view.stopPlayback();
        showStatus(StatusReady);
    }
    setButton(Button::Pause, false);
    setButton(Button::Play, true);
    setButton(Button::Start, true);
}

void RecordingController::togglePause()
{
    if (m_paused) {
        showStatus(m_statusBeforePause);
        m_recordingStart += now() - m_pauseStart;
        if (m_mode == ModePlay)
            m_view.setPlaybackPaused(false);
    } else {
        // What comes after the pause must not open with audio from before it.
        m_preRoll.clear();
        m_statusBeforePause = m_status;
        showStatus(StatusPaused);
        m_pauseStart = now();
        if (m_mode == ModePlay)
            m_view.setPlaybackPaused(true);
    }
    m_paused = !m_paused;
}

void RecordingController::audioLost(std::int64_t lostMs, std::int64_t sinceMs)
{
    if (!(m_writing || m_armed) || m_audioLossShown)
        return;
    m_audioLossShown = true;
    const QDateTime began = m_clock.now().addMSecs(-sinceMs);
    const QString amount = QString::number(static_cast<double>(lostMs) / 1000.0, 'f', 1);
    showMessageLater(QStringLiteral("About %1 seconds of audio were lost at %2, because the computer could not "
                                    "keep up with the recording (a slow disk or a busy system).\r\n"
                                    "The recording goes on.")
                         .arg(amount, QLocale().toString(began.time(), QLocale::LongFormat)),
        UserMessages::Icon::Warning, QStringLiteral("Audio was lost"));
}

void RecordingController::beginPlayback()
{
    m_paused = false;
    m_recordingStart = now();
    showStatus(StatusPlaying);
    setButton(Button::Start, false);
    setButton(Button::Pause, true);
    setButton(Button::Stop, true);
    m_mode = ModePlay;
    m_view.setRecordLevelSlider(m_config.playbackVolume);
}

void RecordingController::endPlayback()
{
    m_mode = ModeRecord;
    m_paused = false;
    m_view.setRecordLevelSlider(m_config.recordLevel);
    setButton(Button::Start, true);
    setButton(Button::Pause, false);
    setButton(Button::Stop, false);
    m_view.setTimeText(kZeroTime);
    showStatus(StatusReady);
}

QString RecordingController::nextAutomaticName()
{
    const QString eventName = m_scheduled && m_scheduler ? m_scheduler->runningEventName() : QString();
    const QString name =
        expandNameExpression(m_config.expression, eventName, m_config.startNumber + m_config.counter, m_clock.now());
    if (usesNumber(m_config.expression))
        ++m_config.counter;
    return safeFileName(name);
}

// A failed writer ends the recording at once; its message comes once the block has been handled,
// so the blocks that arrive while it is shown find the recorder Ready and nothing more is written.
void RecordingController::stopAfterWriterFailure(const QString& caption, const QString& text)
{
    m_armed = false;
    m_paused = false;
    if (m_config.schedulerEnabled && m_scheduled && m_scheduler)
        m_scheduler->userStoppedRunningEvent();
    m_scheduled = false;
    m_baseName.clear();
    if (m_writer) {
        // Completing a file that just failed adds nothing to the message below.
        m_writer.reset();
        finishRecording();
    } else {
        m_fileOpen = false;
        m_writing = false;
        m_stopPending = false;
        m_deletePending = false;
        showReady();
        setButton(Button::Folder, true);
    }
    setButton(Button::Pause, false);
    setButton(Button::Play, true);
    showMessageLater(text, UserMessages::Icon::Error, caption);
}
