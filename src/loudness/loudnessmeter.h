#pragma once

#include "loudness/truepeakmeter.h"

#include <ebur128.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace aurevant {

// What the loudness tags of a file say: integrated loudness (EBU R128) and true peak.
struct Loudness {
    double lufs = 0.0;
    double truePeak = 0.0; // full scale 1.0
};

// ReplayGain 2.0: the gain in dB that brings a recording to -18 LUFS.
inline constexpr double kReplayGainReferenceLufs = -18.0;
inline double replayGainDb(const Loudness& loudness)
{
    return kReplayGainReferenceLufs - loudness.lufs;
}

// Measures one file's audio as it is written: fed the blocks the writer gets, in order, with no
// second pass over the file. Memory stays the same however long the recording runs; adding a
// block allocates nothing. Used by the thread that records.
class LoudnessMeter {
public:
    // Raises std::bad_alloc when the measurement cannot be set up.
    LoudnessMeter(std::uint32_t rate, int channels);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // Interleaved 16-bit frames.
    void add(const std::int16_t* frames, int frameCount);
    // Nothing while the audio is too short or too quiet to have a loudness (all of it below
    // -70 LUFS, or less than 400 ms).
    std::optional<Loudness> result() const;

private:
    struct StateDeleter {
        void operator()(ebur128_state* state) const;
    };
    std::unique_ptr<ebur128_state, StateDeleter> m_state;
    TruePeakMeter m_truePeak;
};

} // namespace aurevant
