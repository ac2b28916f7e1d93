#include "loudness/loudnessmeter.h"

#include <ebur128.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace aurevant;

namespace {

std::vector<std::int16_t> stereoSine(std::uint32_t rate, double seconds, double hz, double dbfs, double phase = 0.0)
{
    const double amplitude = 32767.0 * std::pow(10.0, dbfs / 20.0);
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<std::int16_t> samples(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        samples[2 * i] = samples[2 * i + 1] =
            static_cast<std::int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hz * t + phase)));
    }
    return samples;
}

// White noise in stretches of different levels, the loudest in the middle.
std::vector<std::int16_t> noiseInStretches(std::uint32_t rate)
{
    std::mt19937 random(7);
    std::normal_distribution<double> normal;
    std::vector<std::int16_t> samples;
    for (const double level : {0.05, 0.2, 0.02, 0.25, 0.1, 0.01}) {
        for (std::uint32_t i = 0; i < 2 * rate; ++i)
            samples.push_back(
                static_cast<std::int16_t>(std::clamp(normal(random) * level * 32767.0, -32768.0, 32767.0)));
    }
    return samples;
}

void feed(LoudnessMeter& meter, const std::vector<std::int16_t>& samples, int framesPerBlock)
{
    const int frames = static_cast<int>(samples.size() / 2);
    for (int done = 0; done < frames; done += framesPerBlock)
        meter.add(samples.data() + 2 * done, std::min(framesPerBlock, frames - done));
}

double referenceTruePeak(const std::vector<std::int16_t>& samples, std::uint32_t rate)
{
    ebur128_state* state = ebur128_init(2, rate, EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_short(state, samples.data(), samples.size() / 2);
    double peak = 0.0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double channelPeak = 0.0;
        ebur128_true_peak(state, channel, &channelPeak);
        peak = std::max(peak, channelPeak);
    }
    ebur128_destroy(&state);
    return peak;
}

double decibels(double level)
{
    return 20.0 * std::log10(level);
}

} // namespace

// The first case of EBU Tech 3341: a 1 kHz stereo sine at -23 dBFS measures -23.0 LUFS.
TEST(LoudnessMeter, SineAtMinus23DbfsMeasuresMinus23Lufs)
{
    for (const std::uint32_t rate : {48000u, 44100u}) {
        LoudnessMeter meter(rate, 2);
        feed(meter, stereoSine(rate, 20.0, 1000.0, -23.0), static_cast<int>(rate / 10));
        const std::optional<Loudness> loudness = meter.result();
        ASSERT_TRUE(loudness) << rate;
        EXPECT_NEAR(loudness->lufs, -23.0, 0.1) << rate;
        EXPECT_NEAR(replayGainDb(*loudness), 5.0, 0.1) << rate;
        EXPECT_NEAR(decibels(loudness->truePeak), -23.0, 0.05) << rate;
    }
}

TEST(LoudnessMeter, SilenceAndTooShortAudioHaveNoLoudness)
{
    LoudnessMeter silent(48000, 2);
    feed(silent, std::vector<std::int16_t>(2 * 48000 * 5, 0), 4800);
    EXPECT_FALSE(silent.result());

    LoudnessMeter empty(48000, 2);
    EXPECT_FALSE(empty.result());

    LoudnessMeter short_(48000, 2);
    feed(short_, stereoSine(48000, 0.2, 1000.0, -10.0), 4800);
    EXPECT_FALSE(short_.result());
}

// The level between samples: a 12 kHz sine sampled at 45 degrees from its crests has samples at
// 0.707 of its peak; noise is checked against libebur128's own true-peak measure. How the audio is
// cut into blocks changes nothing.
TEST(LoudnessMeter, TruePeakFindsTheLevelBetweenTheSamples)
{
    const std::vector<std::int16_t> quarterRate = stereoSine(48000, 1.0, 12000.0, -6.0, std::numbers::pi / 4);
    const std::vector<std::int16_t> noise = noiseInStretches(48000);
    const struct {
        const char* what;
        const std::vector<std::int16_t>& samples;
        double expectedDb;
    } cases[] = {
        {"12 kHz at 45 degrees", quarterRate, -6.0},
        {"noise", noise, decibels(referenceTruePeak(noise, 48000))},
    };
    for (const auto& c : cases) {
        for (const int framesPerBlock : {4800, 7, 100000}) {
            LoudnessMeter meter(48000, 2);
            feed(meter, c.samples, framesPerBlock);
            ASSERT_TRUE(meter.result()) << c.what;
            EXPECT_NEAR(decibels(meter.result()->truePeak), c.expectedDb, 0.1) << c.what << ", " << framesPerBlock;
        }
    }
}
