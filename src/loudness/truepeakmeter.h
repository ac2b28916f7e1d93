#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace aurevant {

// The true peak of interleaved 16-bit audio: the highest level between the samples as well as at
// them, found by interpolating four times over (a 49-tap windowed sinc, as loudness meters do).
// Only the stretches loud enough to raise the peak found so far are interpolated, which keeps the
// cost to a small part of the plain filter's; the audio is looked at in runs of kRunFrames first,
// with integer maxima that vectorise. Buffers are allocated once, at construction.
class TruePeakMeter {
public:
    explicit TruePeakMeter(int channels);

    void add(const std::int16_t* frames, int frameCount);
    // Full scale is 1.0.
    double peak() const { return m_peak; }

private:
    static constexpr int kFactor = 4;
    static constexpr int kTapsPerPhase = 12;
    // Where in a window of kTapsPerPhase samples the sample before the interpolated point sits.
    static constexpr int kLeftNeighbour = kTapsPerPhase / 2 - 1;
    // How much higher than both neighbouring samples a level between them is taken to reach at
    // most (6 dB); stretches below the peak found so far by more than this are not interpolated.
    static constexpr float kMaxOvershoot = 2.0f;
    static constexpr int kPieceFrames = 4096;
    static constexpr int kRunFrames = 16;

    void addPiece(const std::int16_t* frames, int frameCount);
    // kChannels 0: m_channels.
    template <int kChannels> void addPieceOf(const std::int16_t* frames, int frameCount);

    int m_channels;
    // Per window sample, oldest first, the taps of phases 1..3 side by side (and a fourth of zeros),
    // so that the three points are computed together.
    std::array<std::array<float, kFactor>, kTapsPerPhase> m_tapsBySample{};
    // Interleaved: the last kTapsPerPhase frames of the previous piece, then the current piece,
    // then silence for a run that reaches past its end. A run is kRunFrames neighbours.
    std::vector<std::int16_t> m_history;
    float m_peak = 0.0f;
};

} // namespace aurevant
