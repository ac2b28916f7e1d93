#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace aurevant {

// The K-weighted energy of audio in steps of 100 ms, the unit the loudness measures of ITU-R
// BS.1770 are made of: each channel through the two filters of the weighting (a high shelf and a
// high pass, designed for the actual rate), squared, weighted per channel and summed. Filters in
// single precision; sums over a step in double. Buffers are allocated at construction, never per
// block. Used by one thread.
class KWeightedEnergy {
public:
    KWeightedEnergy(std::uint32_t rate, int channels);

    int channels() const { return m_channels; }
    int stepFrames() const { return m_stepFrames; }

    // Interleaved 16-bit frames; `stepDone(double meanSquare)` runs for each 100 ms step
    // completed, with that step's weighted mean square summed over the channels.
    template <typename StepDone> void add(const std::int16_t* frames, int frameCount, StepDone&& stepDone)
    {
        while (frameCount > 0) {
            const int count = std::min(frameCount, m_stepFrames - m_framesInStep);
            filterPiece(frames, count);
            frames += static_cast<std::ptrdiff_t>(count) * m_channels;
            frameCount -= count;
            m_framesInStep += count;
            if (m_framesInStep == m_stepFrames) {
                double sum = 0.0;
                for (int c = 0; c < m_channels; ++c)
                    sum += m_weights[static_cast<std::size_t>(c)] * m_stepSums[static_cast<std::size_t>(c)];
                stepDone(sum / m_stepFrames);
                std::fill(m_stepSums.begin(), m_stepSums.end(), 0.0);
                m_framesInStep = 0;
            }
        }
    }

private:
    // The filters are recursive, so one sample waits on the one before. To keep the vector units
    // busy, a piece of a channel is cut into kLanes stretches filtered side by side from a state
    // of zero; each stretch's output then gets what its true starting state adds, which is linear
    // in that state: the response of the filters left to ring from each unit state.
    static constexpr int kLanes = 8;
    static constexpr int kStates = 4;
    // Shorter pieces are filtered one sample after the other.
    static constexpr int kShortestLane = 16;

    using State = std::array<float, kStates>;

    // Adds the squared K-weighted samples of each channel to the step's sums.
    void filterPiece(const std::int16_t* frames, int frameCount);
    // The channels from firstChannel on side by side in the lanes, each in kLanes / kChannelsTogether
    // stretches.
    template <int kChannelsTogether> void filterTogether(const std::int16_t* frames, int frameCount, int firstChannel);
    // The sum of the squared K-weighted samples of one channel, one sample after the other.
    double filterInOrder(const std::int16_t* samples, int frameCount, State& state) const;

    int m_channels;
    int m_stepFrames;
    int m_framesInStep = 0;
    // The high shelf: b0, b1, b2, a1, a2. The high pass has the numerator 1, -2, 1.
    std::array<float, 5> m_shelf{};
    std::array<float, 2> m_highPass{};
    std::vector<double> m_weights;
    std::vector<State> m_states;
    std::vector<double> m_stepSums;
    // Sample i of lane k at [i * kLanes + k]: as it came, and filtered.
    std::vector<std::int16_t> m_gathered;
    std::vector<float> m_lanes;
    // For each unit state: the output n samples on with no input, [n * kStates + state].
    std::vector<float> m_ringing;
    // The state n samples on with no input, as a matrix applied to the state: [n][to][from].
    std::vector<std::array<std::array<double, kStates>, kStates>> m_transitions;
};

} // namespace aurevant
