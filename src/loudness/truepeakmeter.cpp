#include "loudness/truepeakmeter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace aurevant {

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;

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
        auto& taps = m_phases[static_cast<std::size_t>(phase - 1)];
        for (int i = 0; i < kTapsPerPhase; ++i)
            taps[static_cast<std::size_t>(i)] = static_cast<float>(phaseTap(i) / sum);
    }
    m_history.assign(static_cast<std::size_t>(m_channels), std::vector<float>(kTapsPerPhase + kPieceFrames, 0.0f));
}

void TruePeakMeter::add(const std::int16_t* frames, int frameCount)
{
    for (int done = 0; done < frameCount; done += kPieceFrames) {
        const int count = std::min(kPieceFrames, frameCount - done);
        addPiece(frames + static_cast<std::ptrdiff_t>(done) * m_channels, count);
    }
}

void TruePeakMeter::addPiece(const std::int16_t* frames, int frameCount)
{
    for (int c = 0; c < m_channels; ++c) {
        std::vector<float>& x = m_history[static_cast<std::size_t>(c)];
        float* piece = x.data() + kTapsPerPhase;
        float samplePeak = 0.0f;
        for (int i = 0; i < frameCount; ++i) {
            piece[i] = static_cast<float>(frames[i * m_channels + c]) * kSampleScale;
            samplePeak = std::max(samplePeak, std::abs(piece[i]));
        }
        m_peak = std::max(m_peak, samplePeak);

        const float quiet = m_peak / kMaxOvershoot;
        for (int n = 0; n < frameCount; ++n) {
            const float* window = x.data() + n;
            if (std::max(std::abs(window[kLeftNeighbour]), std::abs(window[kLeftNeighbour + 1])) <= quiet)
                continue;
            for (const auto& taps : m_phases) {
                float value = 0.0f;
                for (int i = 0; i < kTapsPerPhase; ++i)
                    value += taps[static_cast<std::size_t>(i)] * window[i];
                m_peak = std::max(m_peak, std::abs(value));
            }
        }
        std::copy(piece + frameCount - kTapsPerPhase, piece + frameCount, x.begin());
    }
}

} // namespace aurevant
