#pragma once

#include "playback/playbackstream.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace aurevant {

class PlaybackView;
class UserMessages;
struct Config;

// What playback needs of the rest of the program: the recording's last file, which Play plays,
// and the file being recorded, which does not play.
struct PlaybackHost {
    std::function<QString()> lastFile = [] { return QString(); };
    std::function<void(const QString&)> setLastFile = [](const QString&) {};
    std::function<QString()> recordingFile = [] { return QString(); };
};

// What the window shows of playback.
struct PlaybackFacts {
    bool playing = false; // play mode: from the start of a file until Stop or its end
    bool paused = false;
    QString file;
};

// The window's playback: play mode (a file plays, paused or not, until Stop or its end), the
// Play command, the file's volume and position, and the end or failure of a stream. Owns the one
// playback stream. Lives in the user-interface thread.
class PlaybackController : public QObject {
    Q_OBJECT
public:
    PlaybackController(Config& config, PlaybackHost host, PlaybackView& display, UserMessages& messages);
    ~PlaybackController() override;

    // The sound server to play to; empty (the default) for the user's own.
    void setServer(std::string server) { m_server = std::move(server); }

    // Play: the last recording at once, or a file the user picks.
    void playCommand();
    // Plays `path` from `startMs` milliseconds into it (its start by default) in place of anything
    // playing; false when it does not play.
    bool playFile(const QString& path, std::int64_t startMs = 0);
    // Pause in play mode: the file pauses or plays on.
    void togglePause();
    // Stop in play mode: back to the recorder's mode, the stream halted and released.
    void stop();
    // The stream halts and is released, the display emptied; play mode stays.
    void stopAndRelease();
    // The level slider in play mode, 0..100.
    void setVolume(int position);
    // The position slider, 0..100, in play mode.
    void seekToPercent(int percent);
    // A file was renamed: when it is the one playing, it plays on under its new name.
    void fileRenamed(const QString& oldPath, const QString& newPath);

    PlaybackFacts facts() const;
    bool playing() const { return m_playing; }
    bool paused() const { return m_paused; }
    // The stream of the window, or null; for the visual refresh.
    const PlaybackStream* stream() const { return m_stream.get(); }

signals:
    // Play mode began or ended, paused or went on, or plays another file.
    void changed();

private:
    void streamEnded(PlaybackStream::Id id);
    void streamFailed(PlaybackStream::Id id, const QString& reason);
    bool isCurrent(PlaybackStream::Id id) const;
    void leavePlayMode();

    Config& m_config;
    PlaybackHost m_host;
    PlaybackView& m_display;
    UserMessages& m_messages;
    std::string m_server;
    std::unique_ptr<PlaybackStream> m_stream;
    PlaybackStream::Id m_lastId = 0;
    bool m_playing = false;
    bool m_paused = false;
    QString m_file;
};

} // namespace aurevant
