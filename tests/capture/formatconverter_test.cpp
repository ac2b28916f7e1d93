/*
 * Hands small batches of samples to FormatConverter and checks the interleaved 16-bit stereo it
 * writes. Tables of cases at equal input and output rates pin channel choice, gain, rounding and
 * clipping, first for float input and then for 16-bit input. floatToPcm16 is checked against fixed
 * numbers, and other tests then use it as the reference for whole batches and for scaled
 * expectations. Where the rates differ, samples are compared within a tolerance, because the
 * resampler's filter holds audio back and rounds. The tests share no converter: each builds its
 * own, so nothing carries over between them.
 */
#include "capture/formatconverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace aurevant;

namespace {

// left and right are zero-based positions within an input frame, so mono gives 0 for both and
// comes out doubled. The length of input must be a multiple of channels, since the frame count
// comes from an integer division; expected holds two samples per frame.
struct ReduceCase {
    const char* name;
    int channels;
    int left;
    int right;
    float gain;
    std::vector<float> input; // interleaved frames
    std::vector<std::int16_t> expected; // interleaved stereo
};

class FormatConverterReduce : public testing::TestWithParam<ReduceCase> { };

TEST_P(FormatConverterReduce, GivesStereoAtTheGain)
{
    const ReduceCase& c = GetParam();
    FormatConverter converter(48000, c.channels, 48000, c.left, c.right);
    std::vector<float> input = c.input;
    // The limit is in bytes and the elements are two bytes wide, hence the half. convert is given
    // no output size, so the buffer must already have room for the batch.
    std::vector<std::int16_t> output(kMaxPcmBlockBytes / 2);
    const int frames = static_cast<int>(input.size()) / c.channels;
    const int bytes = converter.convert(input.data(), frames, c.gain, output.data());
    // An output frame is two 16-bit samples, four bytes, however many channels came in: 12 samples
    // of six channels are 2 frames and give 8 bytes.
    ASSERT_EQ(bytes, frames * 4);
    output.resize(static_cast<std::size_t>(frames) * 2);
    EXPECT_EQ(output, c.expected);
    // The input is not scaled in place: a second conversion gives the same, never twice the gain.
    EXPECT_EQ(input, c.input);
    std::vector<std::int16_t> again(kMaxPcmBlockBytes / 2);
    converter.convert(input.data(), frames, c.gain, again.data());
    again.resize(output.size());
    EXPECT_EQ(again, c.expected);
}

// Expected values are input times gain times 32768, rounded and then clipped: 0.1 gives 3276.8, so
// 3277, and 0.75 at gain 2 gives 49152, so 32767. Positive full scale lands on 32768, one past the
// range, while -1.0 fits exactly.
INSTANTIATE_TEST_SUITE_P(Cases, FormatConverterReduce,
    testing::Values(ReduceCase{"MonoDoubled", 1, 0, 0, 1.0f, {0.5f, -0.25f}, {16384, 16384, -8192, -8192}},
        ReduceCase{"StereoUnchanged", 2, 0, 1, 1.0f, {0.5f, -0.25f, 0.0f, 1.0f / 32768}, {16384, -8192, 0, 1}},
        ReduceCase{"SurroundKeepsFrontPair", 6, 0, 1, 1.0f,
            {0.1f, 0.2f, 0.9f, 0.9f, 0.9f, 0.9f, -0.1f, -0.2f, 0.9f, 0.9f, 0.9f, 0.9f}, {3277, 6554, -3277, -6554}},
        ReduceCase{"FrontPairWhereTheMapPutsIt", 4, 2, 3, 1.0f, {0.9f, 0.9f, 0.25f, -0.5f}, {8192, -16384}},
        ReduceCase{"LevelZeroSilences", 2, 0, 1, 0.0f, {0.5f, -0.5f}, {0, 0}},
        ReduceCase{"LevelHundredDoubles", 2, 0, 1, 2.0f, {0.25f, -0.125f}, {16384, -8192}},
        ReduceCase{"ClipsNeverWraps", 2, 0, 1, 2.0f, {0.75f, -0.75f, 1.0f, -1.0f}, {32767, -32768, 32767, -32768}},
        ReduceCase{"FullScaleOfSixteenBit", 2, 0, 1, 1.0f, {1.0f, -1.0f}, {32767, -32768}}),
    [](const testing::TestParamInfo<ReduceCase>& testCase) { return std::string(testCase.param.name); });

TEST(FloatToPcm16, RoundsAndClips)
{
    EXPECT_EQ(floatToPcm16(0.0f), 0);
    EXPECT_EQ(floatToPcm16(100.4f / 32768), 100);
    // Truncation would give -100 here; the nearest value is -101.
    EXPECT_EQ(floatToPcm16(-100.6f / 32768), -101);
    EXPECT_EQ(floatToPcm16(4.0f), 32767);
    EXPECT_EQ(floatToPcm16(-4.0f), -32768);
    EXPECT_EQ(floatToPcm16(std::numeric_limits<float>::infinity()), 32767);
    // Converting NaN to an integer is undefined in C++, so it needs a result of its own, which is
    // silence.
    EXPECT_EQ(floatToPcm16(std::numeric_limits<float>::quiet_NaN()), 0);
}

// Every 16-bit value survives the trip through float that the server makes.
TEST(FloatToPcm16, InvertsTheServersSixteenBitToFloat)
{
    // The counter is an int because a 16-bit one could not pass 32767 to end the loop. Dividing by
    // 32768, a power of two, is exact in float.
    for (int value = -32768; value <= 32767; ++value)
        ASSERT_EQ(floatToPcm16(static_cast<float>(value) / 32768.0f), value);
}

// The batch's samples go through the converter's vector loop and its tail alike: every length
// gives what floatToPcm16 gives sample by sample, NaN, infinities and halves included.
TEST(FormatConverterBatch, WholeBatchesMatchTheSampleRule)
{
    const std::vector<float> values{0.0f, 0.5f / 32768, 1.5f / 32768, 2.5f / 32768, -0.5f / 32768, -2.5f / 32768,
        32766.5f / 32768, -32768.5f / 32768, 1.0f, -1.0f, 3.0f, std::numeric_limits<float>::quiet_NaN(),
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.3f, -0.7f, 1e-9f};
    for (const float gain : {1.0f, 0.37f, 2.0f}) {
        for (int frames = 1; frames <= 20; ++frames) {
            std::vector<float> input(static_cast<std::size_t>(frames) * 2);
            // Steps of 7 through 17 values visit them all before repeating, as 7 and 17 share no
            // factor. Adding the frame count moves each value to other positions from one length
            // to the next: with one frame the picks are values 1 and 8.
            for (std::size_t i = 0; i < input.size(); ++i)
                input[i] = values[(i * 7 + static_cast<std::size_t>(frames)) % values.size()];
            FormatConverter converter(48000, 2, 48000);
            std::vector<std::int16_t> output(kMaxPcmBlockBytes / 2);
            ASSERT_EQ(converter.convert(input.data(), frames, gain, output.data()), frames * 4);
            for (std::size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ(output[i], floatToPcm16(input[i] * gain)) << "frames " << frames << " gain " << gain;
        }
    }
}

struct Pcm16Case {
    const char* name;
    int channels;
    int left;
    int right;
    float gain;
    std::vector<std::int16_t> input; // interleaved frames
    std::vector<std::int16_t> expected; // interleaved stereo
};

class FormatConverterPcm16 : public testing::TestWithParam<Pcm16Case> { };

// 16-bit input, as the server sends it where its own format is 16-bit: the same rules as float.
TEST_P(FormatConverterPcm16, GivesStereoAtTheGain)
{
    const Pcm16Case& c = GetParam();
    FormatConverter converter(48000, c.channels, 48000, c.left, c.right);
    std::vector<std::int16_t> output(kMaxPcmBlockBytes / 2);
    const int frames = static_cast<int>(c.input.size()) / c.channels;
    ASSERT_EQ(converter.convert(c.input.data(), frames, c.gain, output.data()), frames * 4);
    output.resize(static_cast<std::size_t>(frames) * 2);
    EXPECT_EQ(output, c.expected);
    // Of the cases below, only StereoAsItCame meets all four conditions; mono, other channel
    // counts or a gain other than 1 must go through conversion.
    EXPECT_EQ(converter.passesThrough(c.gain), c.gain == 1.0f && c.channels == 2 && c.left == 0 && c.right == 1);
}

// The last value, -32768 + (count - 1) * step, must stay within 16 bits. With 38 and 1723 it is
// 30983, and the 38 samples make 19 stereo frames.
std::vector<std::int16_t> ramp(int count, int step)
{
    std::vector<std::int16_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(static_cast<std::int16_t>(-32768 + i * step));
    return values;
}

// Expectations come from the float rule, so ties follow it too: -31045 at half gain is -15522.5,
// and whichever way floatToPcm16 rounds that is what the 16-bit path must give.
std::vector<std::int16_t> scaled(const std::vector<std::int16_t>& values, float gain)
{
    std::vector<std::int16_t> out;
    for (const std::int16_t value : values)
        out.push_back(floatToPcm16(static_cast<float>(value) * gain / 32768.0f));
    return out;
}

// In FrontPairWhereTheMapPutsIt, -301 at half gain is -150.5 and is expected as -150, so this tie
// does not round away from zero.
INSTANTIATE_TEST_SUITE_P(Cases, FormatConverterPcm16,
    testing::Values(Pcm16Case{"StereoAsItCame", 2, 0, 1, 1.0f, ramp(38, 1723), ramp(38, 1723)},
        Pcm16Case{"MonoDoubled", 1, 0, 0, 1.0f, {100, -32768, 32767}, {100, 100, -32768, -32768, 32767, 32767}},
        Pcm16Case{"SurroundKeepsFrontPair", 6, 0, 1, 1.0f, {1, 2, 9, 9, 9, 9, -3, -4, 9, 9, 9, 9}, {1, 2, -3, -4}},
        Pcm16Case{"FrontPairWhereTheMapPutsIt", 4, 2, 3, 0.5f, {9, 9, 300, -301}, {150, -150}},
        Pcm16Case{"LevelHalves", 2, 0, 1, 0.5f, ramp(38, 1723), scaled(ramp(38, 1723), 0.5f)},
        Pcm16Case{"LevelHundredSaturates", 2, 0, 1, 2.0f, {16000, -16000, 20000, -20000, 32767, -32768},
            {32000, -32000, 32767, -32768, 32767, -32768}},
        Pcm16Case{"LevelZeroSilences", 2, 0, 1, 0.0f, {32767, -32768}, {0, 0}}),
    [](const testing::TestParamInfo<Pcm16Case>& testCase) { return std::string(testCase.param.name); });

// From 16-bit input at another rate, through the resampler: the same as from the same audio in float.
TEST(FormatConverterRate, SixteenBitInputResamplesAsFloatDoes)
{
    FormatConverter fromFloat(44100, 2, 48000);
    FormatConverter fromPcm16(44100, 2, 48000);
    std::vector<std::int16_t> pcm(4410 * 2);
    std::vector<float> floats(pcm.size());
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        // i / 2 is an integer division that gives both samples of a frame the same value. The peak
        // of 20000 becomes 16000 at gain 0.8, clear of clipping.
        pcm[i] = static_cast<std::int16_t>(20000.0 * std::sin(0.01 * static_cast<double>(i / 2)));
        floats[i] = static_cast<float>(pcm[i]) / 32768.0f;
    }
    std::vector<std::int16_t> a(kMaxPcmBlockBytes / 2);
    std::vector<std::int16_t> b(kMaxPcmBlockBytes / 2);
    const int bytes = fromFloat.convert(floats.data(), 4410, 0.8f, a.data());
    ASSERT_EQ(fromPcm16.convert(pcm.data(), 4410, 0.8f, b.data()), bytes);
    // 4410 frames at 44100 Hz last a tenth of a second, 4800 frames at 48000 Hz. The lower bound
    // leaves room for what the filter holds back and keeps the loop below from passing on no
    // output.
    ASSERT_GT(bytes, 4000 * 4);
    for (int i = 0; i < bytes / 2; ++i)
        ASSERT_NEAR(a[static_cast<std::size_t>(i)], b[static_cast<std::size_t>(i)], 1) << i;
}

// A 1 kHz sine at 44100 Hz converted to 48000 Hz keeps its length, level and frequency.
TEST(FormatConverterRate, ConvertsContinuouslyBetweenRates)
{
    constexpr int kIn = 44100;
    constexpr int kOut = 48000;
    FormatConverter converter(kIn, 2, kOut);
    std::vector<std::int16_t> all;
    std::vector<std::int16_t> output(kMaxPcmBlockBytes / 2);
    const int batch = kIn / 10;
    long long position = 0;
    for (int b = 0; b < 20; ++b) {
        std::vector<float> input(static_cast<std::size_t>(batch) * 2);
        // position runs on across batches, so the 20 batches form one unbroken two-second sine and
        // a jump at a seam could come only from the conversion.
        for (int i = 0; i < batch; ++i, ++position)
            input[2 * i] = input[2 * i + 1] = 0.5f * std::sin(2.0 * M_PI * 1000.0 * position / kIn);
        const int bytes = converter.convert(input.data(), batch, 1.0f, output.data());
        all.insert(all.end(), output.begin(), output.begin() + bytes / 2);
    }
    const long long frames = static_cast<long long>(all.size()) / 2;
    EXPECT_NEAR(frames, 2LL * kOut, kOut / 50); // the filter holds back a few milliseconds

    // After the filter's start, compare against the ideal sine at the output rate, phase found by fit.
    double bestError = 1e9;
    const int start = kOut / 10;
    // Shifts are whole output frames, 48 to a period, so the range covers the sine's full cycle
    // many times over. One frame of shift changes the steepest samples by about 2100, so a delay
    // that is not close to a whole number of frames would fail the limit below.
    for (int shift = 0; shift < 2000; ++shift) {
        double error = 0;
        for (int i = start; i < start + 480; ++i) {
            const double ideal = 0.5 * 32768 * std::sin(2.0 * M_PI * 1000.0 * (i + shift) / kOut);
            // The largest deviation over 480 frames, ten periods, counts rather than the mean, so
            // a single bad sample fails the shift. Only the left channel is compared.
            error = std::max(error, std::abs(all[2 * i] - ideal));
        }
        bestError = std::min(bestError, error);
    }
    EXPECT_LT(bestError, 40.0); // within about -58 dB of the signal
}

} // namespace
