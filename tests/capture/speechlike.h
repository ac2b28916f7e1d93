#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace aurevant {

// Noise in syllables of about a third of a second, with pauses and a slower swell, below about
// 3 kHz: close enough to speech for the echo canceller's delay search and its filter. The same
// signal every time.
template <typename Sample> std::vector<Sample> speechLike(std::size_t frames, int rate)
{
    std::mt19937 random(7);
    std::normal_distribution<Sample> noise(0, 1);
    std::vector<Sample> signal(frames);
    Sample low = 0;
    Sample lower = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double syllables = std::max(0.0, std::sin(2.0 * std::numbers::pi * 3.3 * t));
        const double swell = 0.6 + 0.4 * std::sin(2.0 * std::numbers::pi * 0.37 * t);
        low += Sample(0.3) * (noise(random) - low);
        lower += Sample(0.3) * (low - lower);
        signal[i] = static_cast<Sample>(0.9 * syllables * swell) * lower;
    }
    return signal;
}

} // namespace aurevant
