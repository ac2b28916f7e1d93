#include "loudness/kweightedenergy.h"
#include "loudness/vectorclones.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace aurevant {

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;
// Added to every sample with alternating sign: the filters' state never decays into denormal
// numbers in silence, which would slow the arithmetic down many times. Its energy lies some 200 dB
// below the quietest block that counts.
constexpr float kAntiDenormal = 1e-15f;

// Surround channels count 1.41 times (+1.5 dB); in six channels the fourth is the LFE, left out.
double channelWeight(int channel, int channels)
{
    if (channels == 6)
        return channel == 3 ? 0.0 : channel >= 4 ? 1.41 : 1.0;
    return channel >= 3 ? 1.41 : 1.0;
}

float sampleAt(const std::int16_t* samples, int channels, int i)
{
    return static_cast<float>(samples[static_cast<std::ptrdiff_t>(i) * channels]) * kSampleScale +
        (i % 2 == 0 ? kAntiDenormal : -kAntiDenormal);
}

} // namespace

KWeightedEnergy::KWeightedEnergy(std::uint32_t rate, int channels)
    : m_channels(std::max(channels, 1)), m_stepFrames(std::max(1, static_cast<int>((rate + 5) / 10)))
{
    // The analogue prototypes of the 48 kHz filters in BS.1770, brought to this rate through the
    // bilinear transform.
    const double fs = std::max(rate, 1000u);
    std::array<double, 5> shelf{};
    std::array<double, 2> highPass{};
    {
        constexpr double f0 = 1681.974450955533;
        constexpr double gainDb = 3.999843853973347;
        constexpr double q = 0.7071752369554196;
        const double k = std::tan(std::numbers::pi * f0 / fs);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    {
        constexpr double f0 = 38.13547087602444;
        constexpr double q = 0.5003270373238773;
        const double k = std::tan(std::numbers::pi * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        highPass = {2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    }
    for (std::size_t i = 0; i < shelf.size(); ++i)
        m_shelf[i] = static_cast<float>(shelf[i]);
    for (std::size_t i = 0; i < highPass.size(); ++i)
        m_highPass[i] = static_cast<float>(highPass[i]);

    const auto count = static_cast<std::size_t>(m_channels);
    for (int c = 0; c < m_channels; ++c)
        m_weights.push_back(channelWeight(c, m_channels));
    m_states.resize(count);
    m_stepSums.assign(count, 0.0);

    // The filters left to ring from each unit state (the state is shelf 1, shelf 2, high pass 1,
    // high pass 2), with the coefficients the samples are filtered with.
    // Stereo fills the lanes with four stretches of each channel.
    const int longestLane = m_stepFrames / (kLanes / 2);
    m_lanes.assign(static_cast<std::size_t>(longestLane) * kLanes, 0.0f);
    m_gathered.assign(static_cast<std::size_t>(longestLane) * kLanes, 0);
    m_ringing.assign(static_cast<std::size_t>(longestLane + 1) * kStates, 0.0f);
    m_transitions.resize(static_cast<std::size_t>(longestLane + 1));
    for (int from = 0; from < kStates; ++from) {
        std::array<double, kStates> s{};
        s[static_cast<std::size_t>(from)] = 1.0;
        for (int n = 0; n <= longestLane; ++n) {
            for (int to = 0; to < kStates; ++to)
                m_transitions[static_cast<std::size_t>(n)][static_cast<std::size_t>(to)]
                             [static_cast<std::size_t>(from)] = s[static_cast<std::size_t>(to)];
            const double shelved = s[0];
            const double y = shelved + s[2];
            m_ringing[static_cast<std::size_t>(n * kStates + from)] = static_cast<float>(y);
            s = {s[1] - m_shelf[3] * shelved, -m_shelf[4] * shelved, -2.0 * shelved - m_highPass[0] * y + s[3],
                shelved - m_highPass[1] * y};
        }
    }
}

double KWeightedEnergy::filterInOrder(const std::int16_t* samples, int frameCount, State& state) const
{
    const float b0 = m_shelf[0], b1 = m_shelf[1], b2 = m_shelf[2], a1 = m_shelf[3], a2 = m_shelf[4];
    const float c1 = m_highPass[0], c2 = m_highPass[1];
    State s = state;
    double sum = 0.0;
    for (int i = 0; i < frameCount; ++i) {
        const float x = sampleAt(samples, m_channels, i);
        const float shelved = b0 * x + s[0];
        s[0] = (b1 * x + s[1]) - a1 * shelved;
        s[1] = b2 * x - a2 * shelved;
        const float y = shelved + s[2];
        s[2] = (s[3] - 2.0f * shelved) - c1 * y;
        s[3] = shelved - c2 * y;
        sum += static_cast<double>(y) * y;
    }
    state = s;
    return sum;
}

// Inlined, so that it is compiled for the processor filterPiece is compiled for.
template <int kChannelsTogether>
__attribute__((always_inline)) inline void KWeightedEnergy::filterTogether(
    const std::int16_t* samples, int frameCount, int firstChannel)
{
    constexpr int kStretches = kLanes / kChannelsTogether;
    const int laneLength = frameCount / kStretches;
    if (laneLength < kShortestLane) {
        for (int c = firstChannel; c < firstChannel + kChannelsTogether; ++c)
            m_stepSums[static_cast<std::size_t>(c)] +=
                filterInOrder(samples + c, frameCount, m_states[static_cast<std::size_t>(c)]);
        return;
    }

    // Lane k holds stretch k / kChannelsTogether of channel firstChannel + k % kChannelsTogether,
    // gathered as the samples came, then converted a row of lanes at a time.
    const auto ch = static_cast<std::ptrdiff_t>(m_channels);
    std::int16_t* gathered = m_gathered.data();
    for (int i = 0; i < laneLength; ++i) {
        for (int stretch = 0; stretch < kStretches; ++stretch)
            std::memcpy(gathered + i * kLanes + stretch * kChannelsTogether,
                samples + (static_cast<std::ptrdiff_t>(stretch) * laneLength + i) * ch + firstChannel,
                kChannelsTogether * sizeof(std::int16_t));
    }
    const float b0 = m_shelf[0], b1 = m_shelf[1], b2 = m_shelf[2], a1 = m_shelf[3], a2 = m_shelf[4];
    const float c1 = m_highPass[0], c2 = m_highPass[1];
    // GCC's vector types: a plain loop over the lanes is not always vectorised.
    using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));
    using GatheredLanes = std::int16_t __attribute__((vector_size(kLanes * sizeof(std::int16_t))));
    float* lanes = m_lanes.data();
    // Direct form I here: each output waits on one multiplication and one subtraction from the
    // one before, where the transposed form waits on three operations. The lanes' states in the
    // transposed form are made from the last inputs and outputs at the end.
    Lanes x1{}, x2{}, shelved1{}, shelved2{}, y1{}, y2{};
    for (int i = 0; i < laneLength; ++i) {
        GatheredLanes row;
        std::memcpy(&row, gathered + i * kLanes, sizeof row);
        const Lanes x =
            __builtin_convertvector(row, Lanes) * kSampleScale + (i % 2 == 0 ? kAntiDenormal : -kAntiDenormal);
        const Lanes shelved = ((b0 * x + b1 * x1 + b2 * x2) - a2 * shelved2) - a1 * shelved1;
        const Lanes y = ((shelved - 2.0f * shelved1 + shelved2) - c2 * y2) - c1 * y1;
        std::memcpy(lanes + i * kLanes, &y, sizeof y);
        x2 = x1;
        x1 = x;
        shelved2 = shelved1;
        shelved1 = shelved;
        y2 = y1;
        y1 = y;
    }
    const Lanes s0 = (b1 * x1 + b2 * x2) - a1 * shelved1 - a2 * shelved2;
    const Lanes s1 = b2 * x1 - a2 * shelved1;
    const Lanes s2 = (shelved2 - 2.0f * shelved1) - c1 * y1 - c2 * y2;
    const Lanes s3 = shelved1 - c2 * y1;

    // Each lane's true starting state, from the lane before it in the same channel.
    const auto& transition = m_transitions[static_cast<std::size_t>(laneLength)];
    float start[kStates][kLanes];
    for (int c = 0; c < kChannelsTogether; ++c) {
        State& state = m_states[static_cast<std::size_t>(firstChannel + c)];
        std::array<double, kStates> s{state[0], state[1], state[2], state[3]};
        for (int k = c; k < kLanes; k += kChannelsTogether) {
            const std::array<double, kStates> zeroStart{s0[k], s1[k], s2[k], s3[k]};
            std::array<double, kStates> next{};
            for (std::size_t to = 0; to < kStates; ++to) {
                start[to][k] = static_cast<float>(s[to]);
                double value = zeroStart[to];
                for (std::size_t from = 0; from < kStates; ++from)
                    value += transition[to][from] * s[from];
                next[to] = value;
            }
            s = next;
        }
        state = {
            static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]), static_cast<float>(s[3])};
    }

    // A lane sums at most a few thousand squares, well within single precision.
    float sums[kLanes]{};
    const float* ringing = m_ringing.data();
    for (int i = 0; i < laneLength; ++i) {
        const float* v = lanes + i * kLanes;
        const float* r = ringing + i * kStates;
        for (int k = 0; k < kLanes; ++k) {
            const float y = v[k] + r[0] * start[0][k] + r[1] * start[1][k] + r[2] * start[2][k] + r[3] * start[3][k];
            sums[k] += y * y;
        }
    }
    const int done = laneLength * kStretches;
    for (int c = 0; c < kChannelsTogether; ++c) {
        double sum = 0.0;
        for (int k = c; k < kLanes; k += kChannelsTogether)
            sum += sums[k];
        const auto channel = static_cast<std::size_t>(firstChannel + c);
        m_stepSums[channel] +=
            sum + filterInOrder(samples + done * ch + firstChannel + c, frameCount - done, m_states[channel]);
    }
}

// Stereo goes through the lanes as one; other layouts a channel at a time.
AUREVANT_VECTOR_CLONES
void KWeightedEnergy::filterPiece(const std::int16_t* frames, int frameCount)
{
    if (m_channels == 2) {
        filterTogether<2>(frames, frameCount, 0);
        return;
    }
    for (int c = 0; c < m_channels; ++c)
        filterTogether<1>(frames, frameCount, c);
}

} // namespace aurevant
