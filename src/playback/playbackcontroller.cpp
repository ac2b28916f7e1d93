/*
 * Runs play mode around a single stream: a play request checks the file, drops the old stream,
 * opens a new one and records the state that facts() reports. Pause, volume and seeking act on
 * that stream, while its end or failure comes back as a queued notice carrying the stream's id.
 * Play mode and the stream can outlive each other, so methods test the flag and the pointer
 * separately.
 */
#include "playback/playbackcontroller.h"

#include "base/messages.h"
#include "playback/playbackview.h"
#include "settings/config.h"

#include <QFileInfo>

#include <algorithm>

namespace aurevant {

namespace {

// An empty path matches nothing, so with no recording running no file is refused. Canonical paths
// are compared too, so a symbolic link to the recording still counts as the recording.
bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo first(a);
    const QFileInfo second(b);
    return first == second || (first.exists() && first.canonicalFilePath() == second.canonicalFilePath());
}

} // namespace

PlaybackController::PlaybackController(Config& config, PlaybackHost host, PlaybackView& display, UserMessages& messages)
    : m_config(config), m_host(std::move(host)), m_display(display), m_messages(messages)
{ }

PlaybackController::~PlaybackController() = default;

PlaybackFacts PlaybackController::facts() const
{
    return {m_playing, m_paused, m_file};
}

void PlaybackController::playCommand()
{
    if (!QFileInfo(m_host.lastFile()).isFile()) {
        // Every type the player decodes, and nothing it does not.
        const QString picked = m_display.askOpenFileName(
            tr("Audio Files") + QStringLiteral("|*.mp3;*.ogg;*.wav;*.flac;*.opus"), m_config.outputFolder);
        if (picked.isEmpty())
            return;
        m_host.setLastFile(picked);
    }
    if (QFileInfo(m_host.lastFile()).isFile())
        playFile(m_host.lastFile());
}

void PlaybackController::fileRenamed(const QString& oldPath, const QString& newPath)
{
    // The stream's own name decides, so a file that has ended but is still held is renamed too.
    if (!m_stream || m_stream->fileName() != oldPath)
        return;
    m_stream->setFileName(newPath);
    m_file = newPath;
    emit changed();
}

bool PlaybackController::playFile(const QString& path, std::int64_t startMs)
{
    if (!QFileInfo(path).isFile())
        return false;
    if (sameFile(path, m_host.recordingFile())) {
        m_messages.showMessage(UserMessages::Icon::Warning, QString(),
            QStringLiteral("\"%1\" is being recorded.\r\nIt can be played once the recording has stopped.")
                .arg(QFileInfo(path).fileName()));
        return false;
    }
    // The old stream goes first: two streams of the window never play at once.
    m_stream.reset();
    PlaybackStream::Notices notices;
    notices.receiver = this;
    notices.ended = [this](PlaybackStream::Id id) { streamEnded(id); };
    notices.failed = [this](PlaybackStream::Id id, const QString& reason) { streamFailed(id, reason); };
    // A configured 150 is clamped to 100 and gives 1.0; 35 gives 0.35.
    const float volume = static_cast<float>(std::clamp(m_config.playbackVolume, 0, 100)) / 100.0f;
    try {
        // Each attempt takes a new id, even one that throws, so a late notice of an earlier stream
        // cannot match this one.
        m_stream = std::make_unique<PlaybackStream>(++m_lastId, path, volume, std::move(notices), m_server);
    } catch (const PlaybackError& error) {
        leavePlayMode();
        m_messages.showMessage(UserMessages::Icon::Error, QString(),
            tr("Cannot play \"%1\".\r\n%2").arg(path, QString::fromStdString(error.what())));
        return false;
    }
    m_playing = true;
    m_paused = false;
    m_file = path;
    // A new stream waits paused, so seeking before play() keeps the file's beginning from being
    // heard.
    if (startMs > 0)
        m_stream->setPositionMs(startMs);
    m_stream->play();
    emit changed();
    return true;
}

void PlaybackController::togglePause()
{
    if (!m_playing)
        return;
    m_paused = !m_paused;
    if (m_stream) {
        if (m_paused)
            m_stream->pause();
        else
            m_stream->play();
    }
    emit changed();
}

void PlaybackController::stop()
{
    // Done even outside play mode, since a stream that ended by itself is still held; changed() is
    // only emitted if play mode was on.
    stopAndRelease();
    if (!m_playing)
        return;
    m_playing = false;
    m_paused = false;
    emit changed();
}

void PlaybackController::stopAndRelease()
{
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
    m_display.resetPlaybackDisplay(true);
}

void PlaybackController::setVolume(int position)
{
    if (!m_playing)
        return;
    // Kept in the configuration, so the next file starts at this level.
    m_config.playbackVolume = std::clamp(position, 0, 100);
    if (m_stream)
        m_stream->setVolume(static_cast<float>(m_config.playbackVolume) / 100.0f);
}

void PlaybackController::seekToPercent(int percent)
{
    if (!m_playing || !m_stream)
        return;
    // Multiplied before dividing: 25 percent of 1,000 bytes is 25,000 / 100 = 250.
    m_stream->setPosition(std::clamp(percent, 0, 100) * m_stream->length() / 100);
}

bool PlaybackController::isCurrent(PlaybackStream::Id id) const
{
    // A notice may still be queued when its stream is stopped or replaced; it then fails one of
    // these tests and is dropped.
    return m_stream && m_stream->id() == id && m_playing;
}

// The stream stays until the next file or Stop: what is still buffered plays out.
void PlaybackController::streamEnded(PlaybackStream::Id id)
{
    if (!isCurrent(id))
        return;
    m_playing = false;
    m_paused = false;
    m_display.resetPlaybackDisplay(false);
    emit changed();
}

void PlaybackController::streamFailed(PlaybackStream::Id id, const QString& reason)
{
    if (!isCurrent(id))
        return;
    // Taken first, because leaving play mode destroys the stream.
    const QString name = QFileInfo(m_stream->fileName()).fileName();
    leavePlayMode();
    m_messages.showMessage(
        UserMessages::Icon::Error, tr("Audio Device Error"), tr("Playback of \"%1\" stopped.\r\n%2").arg(name, reason));
}

void PlaybackController::leavePlayMode()
{
    stop();
}

} // namespace aurevant
