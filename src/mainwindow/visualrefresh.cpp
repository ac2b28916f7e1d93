#include "mainwindow/visualrefresh.h"

#include "base/stationfacts.h"
#include "controls/digittimedisplay.h"
#include "controls/skinnedslider.h"
#include "controls/spectrumdisplay.h"
#include "controls/vumeter.h"
#include "playback/playbackcontroller.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"

#include <QEvent>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace aurevant {

QString elapsedTimeText(std::int64_t seconds)
{
    seconds = std::max<std::int64_t>(0, seconds);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString playbackTimeText(std::int64_t positionSeconds, std::int64_t totalSeconds)
{
    totalSeconds = std::max<std::int64_t>(0, totalSeconds);
    positionSeconds = std::clamp<std::int64_t>(positionSeconds, 0, totalSeconds);
    const bool hours = totalSeconds >= 3600;
    const auto text = [hours](std::int64_t seconds) {
        const QString minutesAndSeconds = QStringLiteral("%1:%2")
                                              .arg(hours ? seconds / 60 % 60 : seconds / 60, 2, 10, QLatin1Char('0'))
                                              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        return hours ? QString::number(seconds / 3600) + QLatin1Char(':') + minutesAndSeconds : minutesAndSeconds;
    };
    return text(positionSeconds) + QStringLiteral(" / ") + text(totalSeconds);
}

QString sizeText(std::int64_t bytes)
{
    // In the units of the recording browser (kB, MB and GB of 1000), with three figures from a
    // megabyte on. Built in a stack buffer: one allocation for the text is enough.
    char text[64];
    if (bytes < 1000000) {
        std::snprintf(text, sizeof text, "%lld kB", static_cast<long long>(std::max<std::int64_t>(bytes, 0) / 1000));
        return QString::fromLatin1(text);
    }
    const bool giga = bytes >= 1000000000;
    const double value = static_cast<double>(bytes) / (giga ? 1e9 : 1e6);
    const int decimals = value < 10 ? 2 : value < 100 ? 1 : 0;
    std::snprintf(text, sizeof text, "%.*f %s", decimals, value, giga ? "GB" : "MB");
    QString result = QLatin1String(text);
    const QString decimalPoint = QLocale().decimalPoint();
    if (decimalPoint != QLatin1String("."))
        result.replace(QLatin1Char('.'), decimalPoint);
    return result;
}

QString fileSizeText(std::int64_t bytes)
{
    return QStringLiteral("File Size: ") + sizeText(bytes);
}

VisualRefresh::VisualRefresh(const Config& config, Targets targets) : m_config(config), m_targets(std::move(targets))
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &VisualRefresh::tick);
    if (m_targets.window)
        m_targets.window->installEventFilter(this);
}

void VisualRefresh::start()
{
    m_running = true;
    m_timer.start(windowShown() ? kIntervalMs : kHiddenIntervalMs);
}

void VisualRefresh::stop()
{
    m_running = false;
    m_timer.stop();
}

void VisualRefresh::wake()
{
    if (m_running && !m_timer.isActive())
        m_timer.start(windowShown() ? kIntervalMs : kHiddenIntervalMs);
}

bool VisualRefresh::eventFilter(QObject* watched, QEvent* event)
{
    const bool mayShow = event->type() == QEvent::Show || event->type() == QEvent::WindowStateChange;
    if (watched == m_targets.window && mayShow && m_running && !m_timer.isActive())
        m_timer.start(kIntervalMs);
    return QObject::eventFilter(watched, event);
}

bool VisualRefresh::windowShown() const
{
    return !m_targets.window || (m_targets.window->isVisible() && !m_targets.window->isMinimized());
}

// Half-second blocks lose nothing: a stop, a split or a scheduled stop still writes the block it
// falls in, only up to half a second later, and sound-activated recording opens its passage with
// the pre-roll it heard before, only shown later. But a resumed pause would take up again up to
// half a second early.
bool VisualRefresh::recorderTakesLargeBlocks() const
{
    return !m_recorder || !m_recorder->paused();
}

void VisualRefresh::tick()
{
    const bool shown = windowShown();
    const int interval = shown ? kIntervalMs : kHiddenIntervalMs;
    if (m_timer.isActive() && m_timer.interval() != interval)
        m_timer.setInterval(interval);
    if (const bool mayRelax = !shown && recorderTakesLargeBlocks(); mayRelax != m_captureMayRelax) {
        m_captureMayRelax = mayRelax;
        emit captureMayRelaxChanged(mayRelax);
    }
    const bool recorderBusy =
        m_recorder && (m_recorder->writing() || m_recorder->armed() || (m_playback && m_playback->playing()));
    // Also told again on each pass while not needed: a start that came to nothing (a cancelled
    // save dialog) opened the capture, and woke this.
    if (const bool needed = shown || recorderBusy; needed != m_captureNeeded || !needed) {
        m_captureNeeded = needed;
        emit captureNeededChanged(needed);
    }
    // Hidden with nothing to follow, nothing changes that a pass would see without being woken;
    // while the program waits for its sound server, "No audio" ends by itself.
    if (!shown && !recorderBusy && !(m_recorder && m_recorder->waitingForServer()))
        m_timer.stop();
    // A hidden window shows nothing, so nothing is read or drawn; showing it brings all up to date.
    if (m_recorder && shown) {
        const std::int16_t* buffer = nullptr;
        int length = 0;
        int rate = 0;
        int channels = 0;
        if (m_playback && m_playback->playing())
            followPlayback(buffer, length, rate, channels);
        else
            followRecording(buffer, length, rate, channels);
        if (length > 1 && m_targets.spectrum)
            m_targets.spectrum->drawBuffer(buffer, length, kIntervalMs, rate, channels);
        updateMeter();
    }
    emit ticked();
}

void VisualRefresh::followPlayback(const std::int16_t*& buffer, int& length, int& rate, int& channels)
{
    const PlaybackStream* stream = m_playback ? m_playback->stream() : nullptr;
    if (m_playback->paused() || !stream)
        return;
    // The played file's size, not the last recording's.
    if (m_targets.showFileSize && stream->fileName() != m_shownPlayedFile) {
        m_shownPlayedFile = stream->fileName();
        m_shownBytes = QFileInfo(m_shownPlayedFile).size();
        m_targets.showFileSize(fileSizeText(m_shownBytes));
    }
    if (stream->isActive()) {
        const std::int64_t total = stream->length();
        const std::int64_t position = stream->position();
        if (m_targets.position && !m_targets.position->dragging())
            m_targets.position->setPosition(
                total > 0 ? static_cast<int>(100.0 * static_cast<double>(position) / static_cast<double>(total)) : 0);
        const double seconds = stream->bytesToSeconds(position);
        if (seconds >= 0)
            showTime(
                {static_cast<std::int64_t>(seconds), static_cast<std::int64_t>(stream->bytesToSeconds(total)), true});
    }
    length = stream->latestData(m_played.data(), kPlayedBytes);
    buffer = m_played.data();
    rate = stream->sampleRate();
    channels = stream->channels();
}

void VisualRefresh::followRecording(const std::int16_t*& buffer, int& length, int& rate, int& channels)
{
    const RecordingController& recorder = *m_recorder;
    if (!m_shownPlayedFile.isEmpty()) {
        m_shownPlayedFile.clear();
        m_shownBytes = -1;
    }
    if (m_station && m_station->active()) {
        showTime({m_station->elapsedMs / 1000, 0, false});
        if (m_targets.showFileSize && m_station->bytes != m_shownBytes) {
            m_shownBytes = m_station->bytes;
            m_targets.showFileSize(fileSizeText(m_shownBytes));
        }
    } else if (recorder.writing() && !recorder.paused()) {
        showTime({recorder.recordedMs() / 1000, 0, false});
        if (m_targets.showFileSize && recorder.totalBytes() != m_shownBytes) {
            m_shownBytes = recorder.totalBytes();
            m_targets.showFileSize(fileSizeText(m_shownBytes));
        }
    }
    buffer = reinterpret_cast<const std::int16_t*>(recorder.lastBlock());
    length = recorder.lastBlockLength();
    const auto recordingRate = static_cast<int>(recorder.recordingFormat().samplesPerSec);
    rate = recordingRate > 0 ? recordingRate : kDefaultRate;
    channels = 2;
}

// The text is made only when the second changes, unless something else has been shown since.
void VisualRefresh::showTime(const ShownTime& time)
{
    if (!m_targets.time || (time == m_shownTime && m_targets.time->text() == m_shownTimeText))
        return;
    m_shownTime = time;
    m_shownTimeText = time.playback ? playbackTimeText(time.seconds, time.totalSeconds) : elapsedTimeText(time.seconds);
    m_targets.time->setText(m_shownTimeText);
}

// A dark meter that stays dark is not redrawn, so a quiet program costs nothing here. The loudness
// is only handed over: its text is made when the tooltip shows.
void VisualRefresh::updateMeter()
{
    VuMeter* meter = m_targets.meter;
    if (!meter)
        return;
    const RecordingController& c = *m_recorder;
    meter->setLoudness(c.shortTermLufs());
    const bool quiet =
        c.peakLeft() <= 0 && c.peakRight() <= 0 && meter->displayedLeft() <= 0 && meter->displayedRight() <= 0;
    if (quiet && m_lastThreshold == m_config.threshold && m_lastVoxShown == m_config.vox)
        return;
    meter->setLeftLevel(c.peakLeft());
    meter->setRightLevel(c.peakRight());
    meter->setThresholdShown(m_config.vox);
    meter->setThreshold(m_config.threshold);
    m_lastThreshold = m_config.threshold;
    m_lastVoxShown = m_config.vox;
}

} // namespace aurevant
