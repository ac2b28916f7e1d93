#include "loudness/truepeakmeter.h"
#include "loudness/vectorclones.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace aurevant {

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;
// GCC's vector type: one lane per point between two samples (and one unused).
using Points = float __attribute__((vector_size(4 * sizeof(float))));

} // namespace

TruePeakMeter::TruePeakMeter(int channels) : m_channels(std::max(channels, 1))
{
    // h[k] = sinc((k - 24) / 4) under a Hann window, k = 0..48; phase 0 would be the samples
    // themselves. Each phase is scaled to a gain of exactly 1 for a steady level.
    constexpr int kTaps = kFactor * kTapsPerPhase + 1;
    constexpr int kCentre = kTaps / 2;
    const auto tap = [](int k) {
        const double x = static_cast<double>(k - kCentre) / kFactor;
        const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double window = 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * k / (kTaps - 1)));
        return sinc * window;
    };
    for (int phase = 1; phase < kFactor; ++phase) {
        // Window sample i lies (i - kLeftNeighbour) samples after the interpolated point's left
        // neighbour.
        const auto phaseTap = [&](int i) { return tap(kCentre - kFactor * (i - kLeftNeighbour) + phase); };
        double sum = 0.0;
        for (int i = 0; i < kTapsPerPhase; ++i)
            sum += phaseTap(i);
        for (int i = 0; i < kTapsPerPhase; ++i)
            m_tapsBySample[static_cast<std::size_t>(i)][static_cast<std::size_t>(phase - 1)] =
                static_cast<float>(phaseTap(i) / sum);
    }
    m_history.assign(static_cast<std::size_t>(kTapsPerPhase + kPieceFrames + kRunFrames) * m_channels, 0);
}

void TruePeakMeter::add(const std::int16_t* frames, int frameCount)
{
    for (int done = 0; done < frameCount; done += kPieceFrames) {
        const int count = std::min(kPieceFrames, frameCount - done);
        addPiece(frames + static_cast<std::ptrdiff_t>(done) * m_channels, count);
    }
}

AUREVANT_VECTOR_CLONES
void TruePeakMeter::addPiece(const std::int16_t* frames, int frameCount)
{
    // Fixed channel counts let the compiler unroll and vectorise the scans.
    if (m_channels == 2)
        addPieceOf<2>(frames, frameCount);
    else if (m_channels == 1)
        addPieceOf<1>(frames, frameCount);
    else
        addPieceOf<0>(frames, frameCount);
}

// Inlined, so that it is compiled for the processor addPiece is compiled for.
template <int kChannels>
__attribute__((always_inline)) inline void TruePeakMeter::addPieceOf(const std::int16_t* frames, int frameCount)
{
    const auto channels = static_cast<std::size_t>(kChannels > 0 ? kChannels : m_channels);
    const std::size_t values = static_cast<std::size_t>(frameCount) * channels;
    std::int16_t* piece = m_history.data() + kTapsPerPhase * channels;
    std::copy(frames, frames + values, piece);
    std::fill(piece + values, piece + values + kRunFrames * channels, std::int16_t{0});
    std::int16_t lowest = 0;
    std::int16_t highest = 0;
    for (std::size_t i = 0; i < values; ++i) {
        lowest = std::min(lowest, piece[i]);
        highest = std::max(highest, piece[i]);
    }
    m_peak = std::max(m_peak, static_cast<float>(std::max(-lowest, static_cast<int>(highest))) * kSampleScale);

    const float quiet = m_peak / kMaxOvershoot;
    const int quietLevel = static_cast<int>(quiet / kSampleScale);
    // The points between samples of a run have kRunFrames + 1 neighbours.
    constexpr int kPoints = kRunFrames - 1;
    for (int run = 0; run < frameCount; run += kPoints) {
        const std::int16_t* neighbours = m_history.data() + (run + kLeftNeighbour) * channels;
        std::int16_t runLowest = 0;
        std::int16_t runHighest = 0;
        for (std::size_t i = 0; i < kRunFrames * channels; ++i) {
            runLowest = std::min(runLowest, neighbours[i]);
            runHighest = std::max(runHighest, neighbours[i]);
        }
        if (std::max(-runLowest, static_cast<int>(runHighest)) <= quietLevel)
            continue;
        for (int n = run; n < std::min(run + kPoints, frameCount); ++n) {
            for (std::size_t c = 0; c < channels; ++c) {
                const std::int16_t* window = m_history.data() + static_cast<std::size_t>(n) * channels + c;
                const int left = std::abs(window[kLeftNeighbour * channels]);
                const int right = std::abs(window[(kLeftNeighbour + 1) * channels]);
                if (static_cast<float>(std::max(left, right)) * kSampleScale <= quiet)
                    continue;
                // The three points side by side, each summed in the same order as one at a time.
                Points points{};
                for (std::size_t i = 0; i < kTapsPerPhase; ++i) {
                    Points taps;
                    std::memcpy(&taps, m_tapsBySample[i].data(), sizeof taps);
                    points += taps * (static_cast<float>(window[i * channels]) * kSampleScale);
                }
                for (int phase = 0; phase < kFactor - 1; ++phase)
                    m_peak = std::max(m_peak, std::abs(points[phase]));
            }
        }
    }
    std::copy(piece + values - kTapsPerPhase * channels, piece + values, m_history.begin());
}

} // namespace aurevant
