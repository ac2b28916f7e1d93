#pragma once

#include "pulse/pulseconnection.h"

#include <QObject>
#include <QString>

#include <pulse/pulseaudio.h>
#include <sndfile.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace aurevant {

// A file that cannot be played; the text says why, for the message that names the file.
class PlaybackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One file playing to the default output. libsndfile decodes it (WAV, FLAC, Ogg Vorbis, Opus, MP3) on a
// thread of the stream's own, which also runs the stream's connection to the sound server. The
// user-interface thread commands it and reads its position, the samples being heard and whether it
// is still active from values the audio thread publishes, so it never waits on the server.
// Lengths and positions count bytes of the decoded stream as 16-bit interleaved samples.
// Created, commanded and destroyed on the user-interface thread.
class PlaybackStream {
public:
    using Id = std::uint32_t;
    // The sound server plays at most this many channels in one stream.
    static constexpr int kMaxChannels = 32;
    static constexpr int kDataBytes = 2048;

    // Where the audio thread's notices go: queued to `receiver`'s thread, never run on the audio
    // thread. Each names the stream so that a notice of a replaced stream can be told apart.
    struct Notices {
        QObject* receiver = nullptr; // outlives the stream
        std::function<void(Id)> ended;
        std::function<void(Id, const QString& reason)> failed;
    };

    // Opens the file and decodes its first frames as a check (here, so that a file that cannot be
    // played is told at once), then starts the audio thread, which connects to `server` (empty:
    // the default one) and waits, silent, for play(). Throws PlaybackError when the file cannot be
    // decoded or played.
    PlaybackStream(Id id, const QString& path, float volume, Notices notices, std::string server = {});
    // Stops the audio thread's use of the decoder and the server before anything goes; a notice
    // still on its way names a stream nobody holds any more.
    ~PlaybackStream();
    PlaybackStream(const PlaybackStream&) = delete;
    PlaybackStream& operator=(const PlaybackStream&) = delete;

    Id id() const { return m_id; }
    // Plays from the current position, or resumes.
    void play();
    // Halts and keeps the position.
    void pause();
    // Halts for good: nothing more sounds and no end notice comes.
    void stop();
    // 0.0 to 1.0, linear; applies to what is already buffered too.
    void setVolume(float volume);

    std::int64_t length() const { return m_lengthBytes; }
    // The byte position of what is being heard now.
    std::int64_t position() const;
    // Continues from `bytes` (rounded down to a whole frame).
    void setPosition(std::int64_t bytes);
    // Continues from `ms` milliseconds into the file (the frame at or before it).
    void setPositionMs(std::int64_t ms);
    double bytesToSeconds(std::int64_t bytes) const;
    // Playing, paused or waiting for data; false once stopped, ended or failed.
    bool isActive() const;
    // Copies the latest samples heard, up to `bytes` bytes of 16-bit interleaved samples ending at
    // the current position; the bytes copied, or -1 when nothing has been heard yet.
    int latestData(std::int16_t* buffer, int bytes) const;

    int sampleRate() const { return m_rate; }
    int channels() const { return m_channels; }
    const QString& fileName() const { return m_path; }
    // The file was renamed while it plays: the stream reads on from the file it opened.
    void setFileName(const QString& path) { m_path = path; }

private:
    enum class Wanted { Paused, Playing, Stopped };
    enum class Phase { Starting, Running, Ended, Stopped, Failed };

    static void contextChanged(pa_context* context, void* user);
    static void streamChanged(pa_stream* stream, void* user);
    static void streamWritable(pa_stream* stream, std::size_t bytes, void* user);
    static void wakeUpDue(pa_mainloop_api* api, pa_time_event* event, const timeval* time, void* user);

    void execute();
    bool connectToServer();
    void applyCommands();
    void writeDecoded(std::size_t bytes);
    void topUp();
    void scheduleWakeUp();
    void publishPosition();
    void fail(const QString& reason);
    void finish();
    void seekTo(std::int64_t frame);
    std::int64_t heardFrameNow() const;
    void post(std::function<void()> notice) const;
    // Nanoseconds on the steady clock.
    static std::int64_t nowNs();

    const Id m_id;
    QString m_path;
    const std::string m_server;
    Notices m_notices;
    CHandle<SNDFILE, sf_close> m_file;
    int m_rate = 0;
    int m_channels = 0;
    std::int64_t m_frames = 0;
    std::int64_t m_lengthBytes = 0;

    // Made here so that wakeup() always has a loop to wake; the audio thread alone runs it.
    CHandle<pa_mainloop, pa_mainloop_free> m_mainloop;
    // Audio-thread objects, made and released there.
    CHandle<pa_context, closePulseContext> m_context;
    PulseStreamHandle m_stream;
    pa_time_event* m_wakeUpTimer = nullptr;
    std::int64_t m_decodedFrame = 0; // next frame the decoder gives
    bool m_corked = true;
    bool m_decoderDone = false;
    bool m_awaitingFill = true; // corked until samples are buffered after the start or a seek
    std::int64_t m_anchorNs = 0; // when the stream was last uncorked
    std::int64_t m_anchorFrame = 0; // the frame heard then
    float m_appliedVolume = -1.0f;

    // Commands from the user-interface thread.
    std::atomic<Wanted> m_wanted{Wanted::Paused};
    std::atomic<float> m_volume;
    std::atomic<std::int64_t> m_seekFrame{-1};
    std::atomic<bool> m_terminate{false};

    // What the audio thread publishes.
    std::atomic<Phase> m_phase{Phase::Starting};
    std::atomic<std::int64_t> m_heardFrame{0};
    std::atomic<std::int64_t> m_heardAtNs{0};
    std::atomic<bool> m_sounding{false}; // the heard frame moves on with the clock
    std::atomic<std::int64_t> m_lowestHeard{0}; // where the last seek landed
    std::atomic<std::int64_t> m_decodedEnd{0}; // one past the last frame handed to the server

    // The decoded samples of the last two seconds, by frame number of the file, for latestData.
    mutable std::mutex m_ringLock;
    std::vector<std::int16_t> m_ring;
    std::int64_t m_ringFrames = 0;
    std::int64_t m_ringFirst = 0; // oldest frame held
    std::int64_t m_ringEnd = 0; // one past the newest frame held

    std::thread m_thread;
};

} // namespace aurevant
