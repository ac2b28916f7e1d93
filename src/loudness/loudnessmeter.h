#pragma once

#include "loudness/gatedloudness.h"
#include "loudness/kweightedenergy.h"
#include "loudness/truepeakmeter.h"

#include <array>
#include <cstdint>
#include <optional>

namespace aurevant {

// What the loudness tags of a file say: integrated loudness (EBU R128) and true
// peak.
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

// Measures one file's audio as it is written: fed the blocks the writer gets,
// in order, with no second pass over the file. The integrated loudness comes
// from 400 ms blocks that overlap by three quarters (one every 100 ms). Memory
// stays the same however long the recording runs; adding a block allocates
// nothing. Used by the thread that records.
class LoudnessMeter {
public:
    LoudnessMeter(std::uint32_t rate, int channels);

    // Interleaved 16-bit frames.
    void add(const std::int16_t* frames, int frameCount);
    // Nothing while the audio is too short or too quiet to have a loudness (all
    // of it below -70 LUFS, or less than 400 ms).
    std::optional<Loudness> result() const;

private:
    static constexpr int kStepsPerBlock = 4;

    KWeightedEnergy m_energy;
    std::array<double, kStepsPerBlock> m_steps{};
    int m_next = 0;
    int m_filled = 0;
    GatedLoudness m_gated;
    TruePeakMeter m_truePeak;
};

} // namespace aurevant
