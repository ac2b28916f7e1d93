/*
 * Turns the window's playback commands into calls on one stream at a time, while the recorder
 * holds the mode that says whether playback is on. playFile() releases the old stream, builds a
 * new one under a fresh id, tells the recorder and then starts the sound. The stream reports its
 * end or failure later by id, and isCurrent() drops reports that no longer concern the window. An
 * opening error and a failure during play both leave through leavePlayMode().
 */
#include "playback/playbackcontroller.h"

#include "base/messages.h"
#include "playback/playbackview.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"

#include <QFileInfo>

#include <algorithm>

namespace aurevant {

namespace {

bool sameFile(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo first(a);
    const QFileInfo second(b);
    // Equal paths need no look at the disk; otherwise links and relative parts are resolved. The
    // exists() test matters because a missing file has an empty canonical path, so two different
    // missing files would compare equal.
    return first == second || (first.exists() && first.canonicalFilePath() == second.canonicalFilePath());
}

} // namespace

PlaybackController::PlaybackController(
    Config& config, RecordingController& recorder, RecordingView& view, PlaybackView& display, UserMessages& messages)
    : m_config(config), m_recorder(recorder), m_view(view), m_display(display), m_messages(messages)
{ }

PlaybackController::~PlaybackController() = default;

void PlaybackController::playCommand()
{
    if (!m_recorder.isButtonEnabled(RecordingView::Button::Play))
        return;
    if (!QFileInfo(m_recorder.lastFile()).isFile()) {
        // Every type the player decodes, and nothing it does not.
        const QString picked = m_display.askOpenFileName(
            tr("Audio Files") + QStringLiteral("|*.mp3;*.ogg;*.wav;*.flac;*.opus"), m_config.outputFolder);
        if (picked.isEmpty())
            return;
        m_recorder.setLastFile(picked);
    }
    if (QFileInfo(m_recorder.lastFile()).isFile())
        playFile(m_recorder.lastFile());
}

void PlaybackController::fileRenamed(const QString& oldPath, const QString& newPath)
{
    // The paths are compared as text, so the caller must pass the old path in the form playFile()
    // was given.
    if (!m_stream || m_stream->fileName() != oldPath)
        return;
    m_stream->setFileName(newPath);
    m_view.showFileName(tr("File:  %1").arg(QFileInfo(newPath).fileName()), newPath);
}

bool PlaybackController::playFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return false;
    if (m_recorder.writing() && sameFile(path, m_recorder.currentFile())) {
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
    // The setting is clamped before scaling: 75 gives 0.75, and a stored 150 gives 1.0.
    const float volume = static_cast<float>(std::clamp(m_config.playbackVolume, 0, 100)) / 100.0f;
    try {
        // The id goes up before the stream is built, so even an opening that throws uses one up
        // and a late notice cannot match a newer stream.
        m_stream = std::make_unique<PlaybackStream>(++m_lastId, path, volume, std::move(notices), m_server);
    } catch (const PlaybackError& error) {
        leavePlayMode();
        m_messages.showMessage(UserMessages::Icon::Error, QString(),
            tr("Cannot play \"%1\".\r\n%2").arg(path, QString::fromStdString(error.what())));
        return false;
    }
    m_view.showFileName(tr("File:  %1").arg(QFileInfo(path).fileName()), path);
    m_recorder.beginPlayback();
    m_stream->play();
    return true;
}

void PlaybackController::stopAndRelease()
{
    if (m_stream)
        m_stream->stop();
    m_stream.reset();
    m_display.resetPlaybackDisplay(true);
}

void PlaybackController::setPaused(bool paused)
{
    if (!m_stream)
        return;
    if (paused)
        m_stream->pause();
    else
        m_stream->play();
}

void PlaybackController::setVolume(int position)
{
    if (m_recorder.mode() != RecordingController::Mode::Play)
        return;
    m_config.playbackVolume = std::clamp(position, 0, 100);
    if (m_stream)
        m_stream->setVolume(static_cast<float>(m_config.playbackVolume) / 100.0f);
}

void PlaybackController::seekToPercent(int percent)
{
    if (m_recorder.mode() != RecordingController::Mode::Play || !m_stream)
        return;
    // Multiplied before dividing, since percent / 100 in whole numbers would be 0 below 100: 25 of
    // 1,764,000 bytes gives 441,000.
    m_stream->setPosition(std::clamp(percent, 0, 100) * m_stream->length() / 100);
}

bool PlaybackController::isCurrent(PlaybackStream::Id id) const
{
    // Notices are queued, so by the time one arrives its stream may have been replaced or
    // released, or the window may have left play mode.
    return m_stream && m_stream->id() == id && m_recorder.mode() == RecordingController::Mode::Play;
}

// The stream stays until the next file or Stop: what is still buffered plays out.
void PlaybackController::streamEnded(PlaybackStream::Id id)
{
    if (!isCurrent(id))
        return;
    m_recorder.endPlayback();
    m_display.resetPlaybackDisplay(false);
}

void PlaybackController::streamFailed(PlaybackStream::Id id, const QString& reason)
{
    if (!isCurrent(id))
        return;
    // Taken now, because leavePlayMode() releases the stream that holds the name.
    const QString name = QFileInfo(m_stream->fileName()).fileName();
    leavePlayMode();
    m_messages.showMessage(
        UserMessages::Icon::Error, tr("Audio Device Error"), tr("Playback of \"%1\" stopped.\r\n%2").arg(name, reason));
}

void PlaybackController::leavePlayMode()
{
    stopAndRelease();
    // A file that fails to open may do so outside play mode, and then the recorder is left alone.
    if (m_recorder.mode() == RecordingController::Mode::Play)
        m_recorder.stop();
}

} // namespace aurevant
