#include "recording/recordingcontroller.h"

#include "base/clock.h"
#include "base/messages.h"
#include "naming/autonames.h"
#include "recording/peaks.h"
#include "settings/config.h"
#include "settings/systemhelpers.h"
#include "writers/codectable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

using Button = RecordingView::Button;

namespace {

constexpr int kDefaultRate = 44100;
const QString kZeroTime = QStringLiteral("00:00:00");

} // namespace

QString fileSizeText(std::int64_t bytes)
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
      m_block(kMaxBlockBytes)
{
    setRecordingFormat(makePcmFormat(kDefaultRate, 2));
}

RecordingController::~RecordingController() = default;

void RecordingController::setRecordingFormat(const WaveFormat& format)
{
    m_recformat =
        format.samplesPerSec == 0 ? makePcmFormat(kDefaultRate, format.channels ? format.channels : 2) : format;
}

qint64 RecordingController::now() const
{
    return m_clock.now().toMSecsSinceEpoch();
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
    m_view.ShowStatus(index);
}

void RecordingController::event(const void* data, int size)
{
    size = std::clamp(size, 0, kMaxBlockBytes);
    std::memcpy(m_block.data(), data, static_cast<std::size_t>(size));
    m_blocklen = size;

    if (m_recformat.channels == 2) {
        const StereoPeaks peaks = getpeakstereo(m_block.data(), size);
        m_peakleft = peaks.left;
        m_peakright = peaks.right;
    } else {
        m_peakleft = m_peakright = getpeak(m_block.data(), size);
    }

    if (m_scheduler)
        m_scheduler->checkscheduler();

    if (!m_paused) {
        applyVoxRule();
        if (m_mode == ModeRecord)
            applySplitAndStopRules();
        if (m_writing && m_writer)
            writeBlock();
    }

    if (m_stoppending)
        fullstop();
}

void RecordingController::applyVoxRule()
{
    if (!m_config.vox || !m_armed)
        return;

    const int level = std::max(m_peakleft, m_peakright);
    if (level >= m_config.threshold) {
        m_writing = true;
        if (!m_fileopen) {
            if (openFile() == OpenResult::Failed)
                return;
            m_voxstart = now();
        }
        m_silencetiming = false;
        showStatus(StatusRecording);
    } else if (m_silencetiming) {
        const qint64 t = now();
        if (wholeSecondsBetween(m_silencestart, t) >= m_config.silence) {
            m_silencetiming = false;
            if (m_writing) {
                const qint64 sound = wholeSecondsBetween(m_voxstart, t) - m_config.silence;
                if (m_config.autodelete && m_config.deletetime > sound)
                    m_deletepending = true;
                m_stoppending = true;
                showStatus(StatusListening);
            }
        }
    } else {
        m_silencestart = now();
        m_silencetiming = true;
    }
}

void RecordingController::applySplitAndStopRules()
{
    if (m_writing) {
        if (m_config.splitter && wholeSecondsBetween(m_recstart, now()) > m_config.timelimit) {
            ++m_partcount;
            const qint64 keptTakestart = m_takestart;
            fullstop();
            StartClick();
            m_takestart = keptTakestart;
        }
    } else {
        // Parts are counted within one recording only; the next one starts without a suffix.
        m_partcount = 0;
    }

    if (m_config.autostop && wholeSecondsBetween(m_takestart, now()) > m_config.autostoptime &&
        isButtonEnabled(Button::Stop))
        StopClick();
}

void RecordingController::writeBlock()
{
    if (!m_writer->hasRoomFor(m_blocklen)) {
        continueInNextPart();
        if (!m_writer)
            return;
    }

    int written;
    try {
        written = m_writer->Write(m_block.data(), m_blocklen);
    } catch (const EMakerError& error) {
        stopAfterWriterFailure(QStringLiteral("Can not write audio file."),
            QStringLiteral("The recording was stopped because the file \"%1\" could not be "
                           "written.\r\n%2")
                .arg(m_currentfile, error.message()));
        return;
    }
    m_totalbytes += written;
    m_filesizetext = fileSizeText(m_totalbytes);
}

// The file format cannot hold more audio: the next block goes into the next part, named as a
// time split names its parts, so nothing is lost or repeated.
void RecordingController::continueInNextPart()
{
    const qint64 keptTakestart = m_takestart;
    const qint64 keptRecstart = m_recstart;
    const bool keptStoppending = m_stoppending;
    ++m_partcount;
    m_writer.reset();
    m_lastfile = m_currentfile;
    m_view.recordingFinished(m_lastfile);
    if (openFile() != OpenResult::Opened)
        return;
    m_takestart = keptTakestart;
    m_recstart = keptRecstart;
    m_stoppending = keptStoppending;
}

void RecordingController::StartClick()
{
    if (m_capture && !m_capture->IsSourceActive()) {
        m_messages.showMessage(UserMessages::Icon::Warning, QString(),
            QStringLiteral("Current recording source is not available.\r\n"
                           "Please open Settings->Mixer and change the recording device or "
                           "recording source."));
        return;
    }

    setButton(Button::Pause, true);
    m_mode = ModeRecord;
    m_view.setRecordLevelSlider(m_config.recordlevel);
    setButton(Button::Play, false);
    m_paused = false;

    if (m_config.vox) {
        showStatus(StatusListening);
        m_armed = true;
        m_fileopen = false;
        m_takestart = now(); // auto-stop measures from the start of listening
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
        if (m_config.pauserecord && !m_config.autoname)
            pauseClick();
        break;
    case OpenResult::NoName:
        m_fileopen = false;
        setButton(Button::Pause, false);
        setButton(Button::Play, true);
        break;
    case OpenResult::Failed:
        break;
    }
}

bool RecordingController::startrecord()
{
    return openFile() != OpenResult::Opened;
}

RecordingController::OpenResult RecordingController::openFile()
{
    m_fileopen = true;
    m_totalbytes = 0;

    if (!QFileInfo(m_config.outputdir).isDir())
        m_config.outputdir = m_config.programdir;
    QString folder = m_config.outputdir;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const int codec = validCodecIndex(m_config.codec);
    const QString ext = codecInfo(codec).extension;

    m_currentfile = choosePath(folder, ext);
    if (m_currentfile.isEmpty())
        return OpenResult::NoName;

    m_stoppending = false;
    m_recstart = m_takestart = now();
    m_view.showFileName(QStringLiteral("File:  ") + QFileInfo(m_currentfile).fileName(), m_currentfile);

    WriterContext context;
    context.format = m_recformat;
    context.mp3bitrate = m_config.mp3bitrate;
    context.oggquality = m_config.oggquality;
    context.flaclevel = m_config.flaclevel;
    context.messages = &m_messages;
    try {
        m_writer = m_createWriter(codec, m_currentfile, context);
    } catch (const EMakerError& error) {
        stopAfterWriterFailure(QStringLiteral("Can not create audio file."),
            QStringLiteral("Please open Settings window and check the Output Folder.\r\n"
                           "Perhaps it is write-protected or you do not have permissions to "
                           "create files in this folder.\r\n%1")
                .arg(error.message()));
        return OpenResult::Failed;
    }
    if (!m_writer)
        return OpenResult::Failed;
    m_writing = true;
    return OpenResult::Opened;
}

QString RecordingController::choosePath(const QString& folder, const QString& ext)
{
    QString path;
    if (m_scheduled && !m_basename.isEmpty())
        path = folder + safeFileName(m_basename) + QLatin1Char('.') + ext;
    else if (m_config.autoname || m_scheduled || m_config.vox)
        path = folder + getautoname() + QLatin1Char('.') + ext;
    else if (m_partcount == 0)
        path = askFileName(ext);

    // Later parts of a split recording are named after the first and always go to the output folder.
    if (m_partcount > 0 && !m_basename.isEmpty())
        path = folder + safeFileName(stripext(m_basename)) + QStringLiteral("_part") + QString::number(m_partcount) +
            QLatin1Char('.') + ext;
    return path;
}

QString RecordingController::askFileName(const QString& ext)
{
    const QString filter = codecInfo(m_config.codec).filter;
    QString chosen;
    for (;;) {
        chosen = m_view.askSaveFileName(filter, ext, m_config.outputdir);
        if (chosen.isEmpty() || !QFileInfo::exists(chosen) ||
            m_messages.askYesNo(
                UserMessages::Icon::Error, QString(), QStringLiteral("This file already exists. Overwrite?")))
            break;
    }
    m_basename = QFileInfo(chosen).fileName();
    return chosen;
}

void RecordingController::showReady()
{
    showStatus(StatusReady);
    setButton(Button::Start, true);
    setButton(Button::Stop, false);
    m_view.setTimeText(kZeroTime);
}

void RecordingController::fullstop()
{
    if (m_armed) {
        m_fileopen = false;
        showStatus(StatusListening);
    } else {
        showReady();
    }
    m_stoppending = false;
    m_writing = false;

    m_writer.reset();

    if (m_config.vox && m_armed && m_config.autodelete && m_deletepending && QFile::exists(m_currentfile)) {
        QFile::remove(m_currentfile);
        if (usesNumber(m_config.expression))
            --m_config.counter;
    }

    setButton(Button::Folder, true);
    m_lastfile = m_currentfile;
    m_deletepending = false;
    m_view.recordingFinished(m_lastfile);
}

void RecordingController::StopClick()
{
    m_paused = false;
    if (m_mode == ModeRecord) {
        if (m_config.scheduler && m_scheduled && m_scheduler)
            m_scheduler->userStoppedRunningEvent();
        m_scheduled = false;
        m_basename.clear();
        m_armed = false;
        m_stoppending = true;
        // Without a capture thread no block comes to close the file.
        if (m_capture && !m_capture->isCaptureRunning())
            fullstop();
    } else {
        m_mode = ModeRecord;
        m_view.setRecordLevelSlider(m_config.recordlevel);
        m_view.setTimeText(kZeroTime);
        m_view.stopPlayback();
        showStatus(StatusReady);
    }
    setButton(Button::Pause, false);
    setButton(Button::Play, true);
    setButton(Button::Start, true);
}

void RecordingController::pauseClick()
{
    if (m_paused) {
        showStatus(m_savedstatus);
        m_recstart += now() - m_pausestart;
        if (m_mode == ModePlay)
            m_view.setPlaybackPaused(false);
    } else {
        m_savedstatus = m_status;
        showStatus(StatusPaused);
        m_pausestart = now();
        if (m_mode == ModePlay)
            m_view.setPlaybackPaused(true);
    }
    m_paused = !m_paused;
}

QString RecordingController::getautoname()
{
    const QString eventName = m_scheduled && m_scheduler ? m_scheduler->runningEventName() : QString();
    const QString name =
        expandautoname(m_config.expression, eventName, m_config.startnumber + m_config.counter, m_clock.now());
    if (usesNumber(m_config.expression))
        ++m_config.counter;
    return safeFileName(name);
}

// A failed writer ends the recording at once, before the message box runs the event loop:
// blocks that arrive meanwhile find the recorder Ready and nothing more is written.
void RecordingController::stopAfterWriterFailure(const QString& caption, const QString& text)
{
    m_armed = false;
    m_paused = false;
    if (m_config.scheduler && m_scheduled && m_scheduler)
        m_scheduler->userStoppedRunningEvent();
    m_scheduled = false;
    m_basename.clear();
    if (m_writer) {
        fullstop();
    } else {
        m_fileopen = false;
        m_writing = false;
        m_stoppending = false;
        m_deletepending = false;
        showReady();
        setButton(Button::Folder, true);
    }
    setButton(Button::Pause, false);
    setButton(Button::Play, true);
    m_messages.showMessage(UserMessages::Icon::Error, caption, text);
}
