// Echo removal on synthetic signals: a microphone that hears the output some milliseconds late at
// -6 dB beside a tone of its own, processed in blocks of uneven length.
#include "capture/echocanceller.h"

#include "speechlike.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
// Sample buffers here are interleaved: frame i of channel c lies at i * kChannels + c, and pointer
// offsets into them are frames times kChannels.
constexpr int kChannels = 2;
constexpr double kToneHz = 440.0;
constexpr int kSeconds = 8;
// The canceller gets the first five seconds to adapt. With kSeconds at 8, just under three seconds
// remain to measure, as the latency is cut off the end.
constexpr int kMeasuredFromSeconds = 5;

// The tone's amplitude (least squares over its sine and cosine) and the power of everything else,
// in dB, over frames [from, to) of one channel.
struct Parts {
    // Peak amplitude in dB, so a tone of 0.01 reads -40 dB; restDb is a mean square instead, so
    // the two are compared only with their own kind.
    double toneDb = 0.0;
    double restDb = 0.0;
};

// Fits a * sin + b * cos at kToneHz to the first channel by solving the 2x2 normal equations, then
// takes what the fit leaves over as the rest. The range must hold enough frames for sine and
// cosine to be told apart, or the determinant is zero.
Parts separate(const std::vector<float>& interleaved, std::size_t from, std::size_t to)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    auto at = [&](std::size_t i) { return static_cast<double>(interleaved[i * kChannels]); };
    // The phase counts from frame 0 of the buffer, not from `from`. A shifted copy of the signal
    // only trades a against b, and the amplitude hypot(a, b) stays the same.
    auto phase = [](std::size_t i) { return 2.0 * std::numbers::pi * kToneHz * static_cast<double>(i) / kRate; };
    for (std::size_t i = from; i < to; ++i) {
        const double s = std::sin(phase(i));
        const double c = std::cos(phase(i));
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += s * at(i);
        xc += c * at(i);
    }
    // The cross term sc matters when the range is not a whole number of periods, since sine and
    // cosine are then not quite orthogonal.
    const double determinant = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / determinant;
    const double b = (ss * xc - sc * xs) / determinant;
    double rest = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double r = at(i) - a * std::sin(phase(i)) - b * std::cos(phase(i));
        rest += r * r;
    }
    // The 1e-30 keeps the logarithm finite for a perfect fit, which then reads about -300 dB. The
    // tone has no such floor.
    return {20.0 * std::log10(std::hypot(a, b)), 10.0 * std::log10(rest / static_cast<double>(to - from) + 1e-30)};
}

struct Case {
    const char* name;
    int delayMs;
    double toneAmplitude;
    // What the echo must lose at least; what the tone may change at most.
    double leastReductionDb;
    double toneToleranceDb;
    // The delay grows by this much each second: the mix's alignment reads the microphone slower
    // for a while, and tells the canceller so.
    double driftMsPerSecond = 0.0;
};

class EchoCancellerTest : public testing::TestWithParam<Case> { };

// Builds the microphone from a delayed copy of the output plus the tone, runs it through the
// canceller, and splits both the raw and the processed microphone with separate(): the fall of the
// rest is the echo removed, the change of the tone is the harm done to the near sound.
TEST_P(EchoCancellerTest, RemovesTheOutputAndKeepsTheMicrophonesTone)
{
    const Case& param = GetParam();
    const std::size_t frames = static_cast<std::size_t>(kRate) * kSeconds;
    const std::vector<float> far = speechLike<float>(frames, kRate);
    const std::size_t delay = static_cast<std::size_t>(kRate) * static_cast<std::size_t>(param.delayMs) / 1000;
    std::vector<float> output(frames * kChannels);
    std::vector<float> microphone(frames * kChannels);
    for (std::size_t i = 0; i < frames; ++i) {
        const double tone =
            param.toneAmplitude * std::sin(2.0 * std::numbers::pi * kToneHz * static_cast<double>(i) / kRate);
        // In frames: drift in ms per second over 1000 is frames of delay per frame. At 0.1 the
        // delay has grown by 38.4 frames, or 0.8 ms, after eight seconds.
        const double late = static_cast<double>(delay) + param.driftMsPerSecond * static_cast<double>(i) / 1000.0;
        const double heardAt = static_cast<double>(i) - late;
        float echo = 0.0f;
        if (heardAt >= 0.0) {
            // A drifting delay falls between frames, so the echo is interpolated linearly between
            // the two neighbours; the min() below keeps the second one inside the signal when
            // heardAt reaches the last frame.
            const auto before = static_cast<std::size_t>(heardAt);
            const auto fraction = static_cast<float>(heardAt - static_cast<double>(before));
            echo = 0.5f * (far[before] * (1.0f - fraction) + far[std::min(before + 1, frames - 1)] * fraction);
        }
        for (int c = 0; c < kChannels; ++c) {
            output[i * kChannels + c] = far[i];
            microphone[i * kChannels + c] = echo + static_cast<float>(tone);
        }
    }

    EchoCanceller canceller(kChannels, kRate, {});
    // The echo's position in the output advances by this much per microphone frame, matching the
    // slope of heardAt: 0.9999 for a drift of 0.1, exactly 1 without drift.
    canceller.setMicrophoneStep(1.0 - param.driftMsPerSecond / 1000.0);
    // process() works in place, and the untouched microphone is still needed for the comparison.
    std::vector<float> processed = microphone;
    // Blocks of uneven length, as the capture's batches come.
    const std::size_t blocks[] = {137, 4800, 1, 959, 2400, 5003};
    std::size_t done = 0;
    for (int b = 0; done < frames; ++b) {
        // The sizes repeat in turn, and the last block is cut to the frames that remain.
        const std::size_t count = std::min(blocks[b % std::size(blocks)], frames - done);
        canceller.process(processed.data() + done * kChannels, output.data() + done * kChannels, count);
        done += count;
    }

    const std::size_t from = static_cast<std::size_t>(kRate) * kMeasuredFromSeconds;
    const std::size_t latency = canceller.latencyFrames();
    // The processed microphone lags by the latency: compare it with the same moments unprocessed.
    std::vector<float> aligned(processed.begin() + static_cast<std::ptrdiff_t>(latency * kChannels), processed.end());
    // Both calls must cover the same moments, and aligned is shorter by the latency, so the range
    // ends at frames - latency for both.
    const Parts before = separate(microphone, from, frames - latency);
    const Parts after = separate(aligned, from, frames - latency);
    std::cout << param.name << ": echo " << before.restDb - after.restDb << " dB lower, tone "
              << after.toneDb - before.toneDb << " dB, delay found " << canceller.echoDelayFrames() * 1000.0 / kRate
              << " ms\n";
    EXPECT_GE(before.restDb - after.restDb, param.leastReductionDb);
    EXPECT_NEAR(after.toneDb, before.toneDb, param.toneToleranceDb);
    // Two milliseconds either way, 96 frames. The drifting case is held to its starting delay,
    // which works because its whole drift stays below one millisecond.
    EXPECT_NEAR(canceller.echoDelayFrames(), static_cast<int>(delay), kRate / 500);
}

// DoubleTalk raises the tone by 20 dB over the other cases, to 0.1, so less echo reduction is
// demanded there and more change of the tone allowed.
INSTANTIATE_TEST_SUITE_P(Delays, EchoCancellerTest,
    testing::Values(Case{"Echo50ms", 50, 0.01, 20.0, 1.0}, Case{"Echo150ms", 150, 0.01, 20.0, 1.0},
        Case{"Echo300ms", 300, 0.01, 20.0, 1.0}, Case{"DoubleTalk", 150, 0.1, 6.0, 3.0},
        Case{"DriftingDelay", 100, 0.01, 20.0, 1.0, 0.1}),
    [](const testing::TestParamInfo<Case>& testCase) { return std::string(testCase.param.name); });

// At 44.1 kHz the delay search holds 641 delays, no whole number of its vector steps; an echo near
// the longest delay lies in the last of them.
TEST(EchoCancellerTest, FindsALongDelayAtAnotherRate)
{
    constexpr int kOtherRate = 44100;
    constexpr std::size_t kFrames = static_cast<std::size_t>(kOtherRate) * 4;
    const std::vector<float> far = speechLike<float>(kFrames, kRate);
    for (const int delayMs : {12, 310}) {
        // Rounded down to whole frames: 12 ms gives 529 and 310 ms gives 13671.
        const std::size_t delay = static_cast<std::size_t>(kOtherRate) * static_cast<std::size_t>(delayMs) / 1000;
        std::vector<float> output(kFrames * kChannels);
        std::vector<float> microphone(kFrames * kChannels);
        for (std::size_t i = 0; i < kFrames; ++i) {
            for (int c = 0; c < kChannels; ++c) {
                output[i * kChannels + c] = far[i];
                microphone[i * kChannels + c] = i >= delay ? 0.5f * far[i - delay] : 0.0f;
            }
        }
        // A fresh canceller for each delay, so that nothing learned from the short one helps to
        // find the long one.
        EchoCanceller canceller(kChannels, kOtherRate, {});
        // Tenth-second blocks divide the 176400 frames exactly into 40. Another length or block
        // size would need the last block cut short, or it would run past the buffers.
        for (std::size_t done = 0; done < kFrames; done += 4410)
            canceller.process(microphone.data() + done * kChannels, output.data() + done * kChannels, 4410);
        EXPECT_NEAR(canceller.echoDelayFrames(), static_cast<int>(delay), kOtherRate / 500) << delayMs << " ms";
    }
}

TEST(EchoCancellerTest, PassesTheMicrophoneUnchangedWhileTheOutputIsSilent)
{
    constexpr std::size_t kFrames = 48000;
    std::vector<float> microphone(kFrames * kChannels);
    // The sine runs over the interleaved samples, so the two channels differ and a mix-up between
    // them would fail the exact comparison.
    for (std::size_t i = 0; i < microphone.size(); ++i)
        microphone[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.01));
    const std::vector<float> output(kFrames * kChannels, 0.0f);
    EchoCanceller canceller(kChannels, kRate, {});
    std::vector<float> processed = microphone;
    canceller.process(processed.data(), output.data(), 1000);
    // The second call continues the stream from frame 1000, so the delayed samples must carry over
    // between calls. The output needs no offset because it is all zeros.
    canceller.process(processed.data() + 1000 * kChannels, output.data(), kFrames - 1000);
    const std::size_t latency = canceller.latencyFrames();
    // The latency must lie between 5 and 20 ms, that is above 240 and below 960 frames.
    ASSERT_GT(latency, static_cast<std::size_t>(kRate / 200));
    ASSERT_LT(latency, static_cast<std::size_t>(kRate / 50));
    for (std::size_t i = 0; i < latency * kChannels; ++i)
        ASSERT_EQ(processed[i], 0.0f) << i;
    // Compared for exact equality: with nothing to cancel, the microphone may only be delayed, not
    // recomputed with rounding.
    for (std::size_t i = latency * kChannels; i < processed.size(); ++i)
        ASSERT_EQ(processed[i], microphone[i - latency * kChannels]) << i;
    // No delay can be found without any output to compare with; -1 stands for that.
    EXPECT_EQ(canceller.echoDelayFrames(), -1);
}

} // namespace

// Noise reduction alone: steady hiss under a voice that comes and goes (a tone in syllables). The
// hiss between the syllables is lower, the syllables keep their level.
TEST(EchoCancellerTest, ReducesSteadyNoiseAndKeepsTheVoice)
{
    constexpr std::size_t kFrames = static_cast<std::size_t>(kRate) * 6;
    // A fixed seed gives the same hiss on each run, so the measured figures are repeatable.
    std::mt19937 random(11);
    std::normal_distribution<float> hiss(0.0f, 0.003f);
    std::vector<float> microphone(kFrames * kChannels);
    // Each half second holds a tone for its first 0.3 s (14400 of 24000 frames), then 0.2 s of
    // hiss alone.
    const auto voiced = [](std::size_t i) { return i % (kRate / 2) < static_cast<std::size_t>(kRate) * 3 / 10; };
    for (std::size_t i = 0; i < kFrames; ++i) {
        const double tone =
            voiced(i) ? 0.1 * std::sin(2.0 * std::numbers::pi * kToneHz * static_cast<double>(i) / kRate) : 0.0;
        for (int c = 0; c < kChannels; ++c)
            microphone[i * kChannels + c] = static_cast<float>(tone) + hiss(random);
    }
    const std::vector<float> output(kFrames * kChannels, 0.0f);
    EchoCanceller canceller(kChannels, kRate, {.removeEcho = false, .reduceNoise = true});
    std::vector<float> processed = microphone;
    canceller.process(processed.data(), output.data(), kFrames);
    const std::size_t latency = canceller.latencyFrames();
    std::vector<float> aligned(processed.begin() + static_cast<std::ptrdiff_t>(latency * kChannels), processed.end());

    // From the fourth second on: a pause (the last 0.15 s of one) and a syllable's middle.
    double toneBefore = 0.0, toneAfter = 0.0, hissBefore = 0.0, hissAfter = 0.0;
    int syllables = 0;
    // Starts at a multiple of half a second and steps by the same, so each start is the onset of a
    // syllable. The bound keeps the whole half second inside the shortened aligned buffer.
    for (std::size_t start = static_cast<std::size_t>(kRate) * 3; start + kRate / 2 < kFrames - latency;
         start += kRate / 2) {
        // Measures from 0.35 to 0.45 s, which leaves 0.05 s clear of the syllable before and of
        // the one after.
        const std::size_t pause = start + static_cast<std::size_t>(kRate) * 35 / 100;
        hissBefore += separate(microphone, pause, pause + kRate / 10).restDb;
        hissAfter += separate(aligned, pause, pause + kRate / 10).restDb;
        // Measures from 0.05 to 0.25 s, inside the 0.3 s syllable and away from its abrupt edges.
        const std::size_t middle = start + kRate / 20;
        toneBefore += separate(microphone, middle, middle + kRate / 5).toneDb;
        toneAfter += separate(aligned, middle, middle + kRate / 5).toneDb;
        ++syllables;
    }
    // Guards the divisions below, should the lengths be changed so that no syllable fits.
    ASSERT_GT(syllables, 0);
    std::cout << "hiss " << (hissBefore - hissAfter) / syllables << " dB lower, voice "
              << (toneAfter - toneBefore) / syllables << " dB\n";
    EXPECT_GE((hissBefore - hissAfter) / syllables, 6.0);
    EXPECT_NEAR(toneAfter / syllables, toneBefore / syllables, 1.0);
}
