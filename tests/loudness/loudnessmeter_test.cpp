#include "loudness/loudnessmeter.h"
#include "loudness/shorttermloudness.h"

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

template <typename Meter>
void feed(Meter& meter, const std::vector<std::int16_t>& samples, int framesPerBlock, int channels = 2)
{
    const int frames = static_cast<int>(samples.size() / static_cast<std::size_t>(channels));
    for (int done = 0; done < frames; done += framesPerBlock)
        meter.add(
            samples.data() + static_cast<std::ptrdiff_t>(channels) * done, std::min(framesPerBlock, frames - done));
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

// A 1 kHz sine in stretches of these levels (dBFS) and lengths (seconds), the same in every
// channel, with no jump in phase between the stretches.
struct Stretch {
    double dbfs;
    double seconds;
};

std::vector<std::int16_t> toneInStretches(std::uint32_t rate, int channels, const std::vector<Stretch>& stretches)
{
    std::vector<std::int16_t> samples;
    std::size_t frame = 0;
    for (const Stretch& stretch : stretches) {
        const double amplitude = 32767.0 * std::pow(10.0, stretch.dbfs / 20.0);
        const auto end = frame + static_cast<std::size_t>(std::lround(rate * stretch.seconds));
        for (; frame < end; ++frame) {
            const auto value = static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / rate)));
            samples.insert(samples.end(), static_cast<std::size_t>(channels), value);
        }
    }
    return samples;
}

// libebur128's integrated loudness, without its histogram.
double referenceLufs(const std::vector<std::int16_t>& samples, std::uint32_t rate, int channels)
{
    ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), rate, EBUR128_MODE_I);
    ebur128_add_frames_short(state, samples.data(), samples.size() / static_cast<std::size_t>(channels));
    double lufs = 0.0;
    ebur128_loudness_global(state, &lufs);
    ebur128_destroy(&state);
    return lufs;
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

// The tone cases 1 to 5 of EBU Tech 3341 (case 6 has five channels; only mono and stereo are
// recorded), at 48 and 44.1 kHz and in mono, where one channel of the tone is 3 LU quieter. Each
// agrees with libebur128 and with the loudness the case expects, in blocks of odd lengths too.
TEST(LoudnessMeter, IntegratedLoudnessOfTheTech3341ToneCases)
{
    const struct {
        const char* what;
        std::uint32_t rate;
        int channels;
        std::vector<Stretch> stretches;
        double expectedLufs;
    } cases[] = {
        {"case 1", 48000, 2, {{-23, 20}}, -23.0},
        {"case 2", 48000, 2, {{-33, 20}}, -33.0},
        {"case 3", 48000, 2, {{-36, 10}, {-23, 60}, {-36, 10}}, -23.0},
        {"case 4", 48000, 2, {{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}, -23.0},
        {"case 5", 48000, 2, {{-26, 20}, {-20, 20.1}, {-26, 20}}, -23.0},
        {"case 4 at 44.1 kHz", 44100, 2, {{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}, -23.0},
        {"case 5 at 44.1 kHz", 44100, 2, {{-26, 20}, {-20, 20.1}, {-26, 20}}, -23.0},
        {"case 1 in mono", 48000, 1, {{-23, 20}}, -26.01},
    };
    for (const auto& c : cases) {
        const std::vector<std::int16_t> samples = toneInStretches(c.rate, c.channels, c.stretches);
        const double reference = referenceLufs(samples, c.rate, c.channels);
        EXPECT_NEAR(reference, c.expectedLufs, 0.1) << c.what;
        for (const int framesPerBlock : {static_cast<int>(c.rate / 10), 1001}) {
            LoudnessMeter meter(c.rate, c.channels);
            feed(meter, samples, framesPerBlock, c.channels);
            const std::optional<Loudness> loudness = meter.result();
            ASSERT_TRUE(loudness) << c.what;
            EXPECT_NEAR(loudness->lufs, reference, 0.05) << c.what << ", " << framesPerBlock;
            EXPECT_NEAR(loudness->lufs, c.expectedLufs, 0.1) << c.what << ", " << framesPerBlock;
        }
    }
}

// Program-like noise in stretches from -40 to -12 dB: the relative gate leaves out the quiet ones
// as libebur128's does.
TEST(LoudnessMeter, GatedNoiseAgreesWithLibebur128)
{
    const std::vector<std::int16_t> noise = noiseInStretches(48000);
    LoudnessMeter meter(48000, 2);
    feed(meter, noise, 4800);
    ASSERT_TRUE(meter.result());
    EXPECT_NEAR(meter.result()->lufs, referenceLufs(noise, 48000, 2), 0.05);
}

// The loudness of the latest 3 seconds, every 100 ms, as libebur128 measures it; nothing before
// the first 3 seconds.
TEST(ShortTermLoudness, FollowsTheLatestThreeSecondsAsLibebur128Does)
{
    const std::vector<std::int16_t> tone = toneInStretches(48000, 2, {{-23, 3}});
    ShortTermLoudness tonesLoudness(48000, 2);
    feed(tonesLoudness, tone, 4800);
    ASSERT_TRUE(tonesLoudness.lufs());
    EXPECT_NEAR(*tonesLoudness.lufs(), -23.0, 0.1);

    const std::vector<std::int16_t> noise = noiseInStretches(48000);
    ShortTermLoudness loudness(48000, 2);
    ebur128_state* reference = ebur128_init(2, 48000, EBUR128_MODE_S);
    for (std::size_t done = 0; done + 2 * 4800 <= noise.size(); done += 2 * 4800) {
        loudness.add(noise.data() + done, 4800);
        ebur128_add_frames_short(reference, noise.data() + done, 4800);
        if (done + 2 * 4800 < 2 * 3 * 48000) {
            EXPECT_FALSE(loudness.lufs()) << done / 2;
            continue;
        }
        double expected = 0.0;
        ebur128_loudness_shortterm(reference, &expected);
        ASSERT_TRUE(loudness.lufs()) << done / 2;
        EXPECT_NEAR(*loudness.lufs(), expected, 0.05) << done / 2;
    }
    ebur128_destroy(&reference);
}
