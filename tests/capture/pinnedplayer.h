#pragma once

#include <QString>

#include <pulse/pulseaudio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace aurevant {

// Plays 16-bit stereo samples at 48 kHz into one sink from a thread of its own, on a stream that
// stays on that sink whatever the default (both servers move other players to a new default).
// latencyMs 0 leaves the stream the server's own buffer, two seconds, as most players keep.
class PinnedPlayer {
public:
    PinnedPlayer(const std::string& server, const QString& sink, std::vector<std::int16_t> samples, int latencyMs);
    ~PinnedPlayer();
    PinnedPlayer(const PinnedPlayer&) = delete;
    PinnedPlayer& operator=(const PinnedPlayer&) = delete;
    bool playing() const { return m_playing; }

private:
    static void write(pa_stream* stream, std::size_t bytes, void* user);

    std::vector<std::int16_t> m_samples;
    std::size_t m_next = 0;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    pa_stream* m_stream = nullptr;
    bool m_playing = false;
};

// A counter that can be read back from every frame: the left channel holds the frame's number
// modulo 32768, the right its higher bits and which output played it (`marker` 0 or 1).
std::vector<std::int16_t> makeCounter(int frames, int marker);

// One stretch of a recording that one output's counter fills without a break.
struct CounterRun {
    int marker = 0;
    long firstFrame = 0;
    long lastFrame = 0;
    long firstCount = 0;
    long lastCount = 0;
};

// The recording's frames read back as counters (1 LSB of error allowed): the stretches of at least
// 10 ms in which the count goes on frame by frame. What lies between two stretches (silence, or a
// frame that is no counter) belongs to neither.
std::vector<CounterRun> counterRuns(const std::vector<std::int16_t>& stereo, int rate);

} // namespace aurevant
