#pragma once

#include "playback/playbackstream.h"

#include <QObject>
#include <QString>

#include <memory>
#include <string>

namespace aurevant {

class PlaybackView;
class RecordingController;
class RecordingView;
class UserMessages;
struct Config;

// The window's playback: the Play command, playing a file, its volume and position, pause and
// stop in play mode, and the end or failure of a stream. Owns the one playback stream; the
// recorder keeps the window's mode, status and buttons. Lives in the user-interface thread.
class PlaybackController : public QObject {
    Q_OBJECT
public:
    PlaybackController(Config& config, RecordingController& recorder, RecordingView& view, PlaybackView& display,
        UserMessages& messages);
    ~PlaybackController() override;

    // The sound server to play to; empty (the default) for the user's own.
    void setServer(std::string server) { m_server = std::move(server); }

    // Play: the last recording at once, or a file the user picks.
    void playCommand();
    // Plays `path` from its start in place of anything playing; false when it does not play.
    bool playFile(const QString& path);
    // The play side of Stop: the stream halts and is released, the display emptied.
    void stopAndRelease();
    void setPaused(bool paused);
    // The level slider in play mode, 0..100.
    void setVolume(int position);
    // The position slider, 0..100, in play mode.
    void seekToPercent(int percent);
    // A file was renamed: when it is the one playing, it plays on under its new name.
    void fileRenamed(const QString& oldPath, const QString& newPath);

    // The stream of the window, or null; for the visual refresh.
    const PlaybackStream* stream() const { return m_stream.get(); }

private:
    void streamEnded(PlaybackStream::Id id);
    void streamFailed(PlaybackStream::Id id, const QString& reason);
    bool isCurrent(PlaybackStream::Id id) const;
    void leavePlayMode();

    Config& m_config;
    RecordingController& m_recorder;
    RecordingView& m_view;
    PlaybackView& m_display;
    UserMessages& m_messages;
    std::string m_server;
    std::unique_ptr<PlaybackStream> m_stream;
    PlaybackStream::Id m_lastId = 0;
};

} // namespace aurevant
