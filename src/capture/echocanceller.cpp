#include "capture/echocanceller.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace aurevant {

namespace {

constexpr int kSearchRate = 2000;
constexpr std::size_t kLanes = 8;
using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));
// The correlation forgets with a time constant of about a second: a new delay (another output,
// the microphone moved) is found again within a few seconds.
constexpr double kForgetSeconds = 1.0;
constexpr std::size_t kDecayEvery = 100; // decimated frames
constexpr double kDecisionSeconds = 0.25;
// A delay is taken when its correlation stands this far above the average over all delays and
// explains this much of the microphone, and the same delay won twice in a row.
constexpr float kPeakOverAverage = 6.0f;
constexpr float kLeastCorrelation = 0.1f;
constexpr int kSameDelayMs = 2;
// The microphone's step is averaged over about a minute: its clock against the output's. Steps
// further off are the alignment catching up after a jump, no clock.
constexpr double kStepAverageSeconds = 60.0;
constexpr double kLargestClockDifference = 0.0005;
// Room for the interpolation of the output on both sides of where it is read.
constexpr double kInterpolationFrames = 3.0;

// The power of two nearest to 10 ms: the filter's transforms are fastest at such sizes.
std::size_t filterFrame(int rate)
{
    std::size_t frame = 1;
    while (frame * 2 * 100 <= static_cast<std::size_t>(rate) * 4 / 3)
        frame *= 2;
    return frame;
}

std::int16_t toSample(float value)
{
    return static_cast<std::int16_t>(std::lrint(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

// correlation[k] += microphone × recent[k] for every delay k, in whole vector steps.
[[gnu::always_inline]] inline void correlateLanes(
    float* correlation, const float* recent, float microphone, std::size_t size)
{
    const Lanes scale = Lanes{} + microphone;
    std::size_t k = 0;
    for (; k + kLanes <= size; k += kLanes) {
        Lanes sum;
        Lanes played;
        std::memcpy(&sum, correlation + k, sizeof sum);
        std::memcpy(&played, recent + k, sizeof played);
        sum += scale * played;
        std::memcpy(correlation + k, &sum, sizeof sum);
    }
    for (; k < size; ++k)
        correlation[k] += microphone * recent[k];
}

// AVX2 without FMA, so that every processor sums alike.
[[gnu::target("avx2")]] void correlateAvx2(float* correlation, const float* recent, float microphone, std::size_t size)
{
    correlateLanes(correlation, recent, microphone, size);
}

void correlatePlain(float* correlation, const float* recent, float microphone, std::size_t size)
{
    correlateLanes(correlation, recent, microphone, size);
}

// Chosen at the first call rather than by the loader (target_clones): an indirect function's
// resolver runs before the sanitizers' runtime is ready, and crashes a ThreadSanitizer build.
void correlate(float* correlation, const float* recent, float microphone, std::size_t size)
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    if (avx2)
        correlateAvx2(correlation, recent, microphone, size);
    else
        correlatePlain(correlation, recent, microphone, size);
}

} // namespace

EchoCanceller::EchoCanceller(int channels, int rate, Processing processing)
    : m_channels(channels), m_rate(rate), m_removeEcho(processing.removeEcho), m_frame(filterFrame(rate)),
      m_decimation(std::max(1, rate / kSearchRate))
{
    const auto filterFrames = static_cast<int>(static_cast<std::size_t>(rate) * kFilterMs / 1000);
    m_echo.reset(speex_echo_state_init(static_cast<int>(m_frame), filterFrames));
    int sampleRate = rate;
    speex_echo_ctl(m_echo.get(), SPEEX_ECHO_SET_SAMPLING_RATE, &sampleRate);
    if (processing.reduceNoise) {
        for (int channel = 0; channel < channels; ++channel) {
            m_noise.emplace_back(speex_preprocess_state_init(static_cast<int>(m_frame), rate));
            int on = 1;
            speex_preprocess_ctl(m_noise.back().get(), SPEEX_PREPROCESS_SET_DENOISE, &on);
        }
    }
    const std::size_t samples = m_frame * static_cast<std::size_t>(channels);
    m_gathered.assign(samples, 0.0f);
    m_processed.assign(samples, 0.0f);
    m_microphone16.assign(m_frame, 0);
    m_output16.assign(m_frame, 0);
    m_result16.assign(m_frame, 0);
    m_channel16.assign(m_frame, 0);
    m_history.assign(static_cast<std::size_t>(rate) * kLongestDelayMs / 1000 + m_frame, 0.0f);
    const std::size_t searchRate = static_cast<std::size_t>(rate / m_decimation);
    m_correlation.assign(searchRate * kLongestDelayMs / 1000, 0.0f);
    m_decimatedOutput.assign(2 * m_correlation.size(), 0.0f);
}

void EchoCanceller::process(float* microphone, const float* output, std::size_t frames)
{
    const auto channels = static_cast<std::size_t>(m_channels);
    const float perChannel = 1.0f / static_cast<float>(m_channels);
    for (std::size_t i = 0; i < frames; ++i) {
        float* frame = microphone + i * channels;
        const float* played = output + i * channels;
        float microphoneMono = 0.0f;
        float outputMono = 0.0f;
        for (std::size_t c = 0; c < channels; ++c) {
            microphoneMono += frame[c];
            outputMono += played[c];
        }
        microphoneMono *= perChannel;
        outputMono *= perChannel;

        m_history[m_historyWrite] = outputMono;
        m_wander += m_step - m_averageStep;
        if (std::abs(m_step - m_averageStep) < kLargestClockDifference)
            m_averageStep += (m_step - m_averageStep) / (kStepAverageSeconds * m_rate);
        m_output16[m_filled] = toSample(delayedOutput());
        if (++m_historyWrite == m_history.size())
            m_historyWrite = 0;

        m_microphoneSum += microphoneMono;
        m_outputSum += outputMono;
        if (m_removeEcho && ++m_decimatedCount == m_decimation) {
            noteDecimated(m_microphoneSum, m_outputSum);
            m_decimatedCount = 0;
            m_microphoneSum = m_outputSum = 0.0f;
        }

        float* gathered = m_gathered.data() + m_filled * channels;
        const float* ready = m_processed.data() + m_filled * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            gathered[c] = frame[c];
            frame[c] = ready[c];
        }
        if (++m_filled == m_frame) {
            processFrame();
            m_filled = 0;
        }
    }
}

float EchoCanceller::delayedOutput() const
{
    const std::size_t size = m_history.size();
    const double late = std::clamp(static_cast<double>(m_filterDelay) - m_wander, kInterpolationFrames,
        static_cast<double>(size) - kInterpolationFrames);
    const double whole = static_cast<double>(static_cast<std::int64_t>(late)); // its floor: late > 0
    const auto fraction = static_cast<float>(1.0 - (late - whole));
    // The point is between the frames `whole` + 1 and `whole` before the newest: those two and one
    // on each side, across the ring's end.
    std::size_t index = m_historyWrite + size - static_cast<std::size_t>(whole) - 2;
    if (index >= size)
        index -= size;
    float p[4];
    if (index + 4 <= size) {
        std::copy_n(m_history.data() + index, 4, p);
    } else {
        for (float& point : p) {
            if (index >= size)
                index -= size;
            point = m_history[index++];
        }
    }
    // Catmull-Rom: smooth enough that a moving fraction does not colour the output.
    return p[1] +
        0.5f * fraction *
        (p[2] - p[0] +
            fraction *
                (2.0f * p[0] - 5.0f * p[1] + 4.0f * p[2] - p[3] + fraction * (3.0f * (p[1] - p[2]) + p[3] - p[0])));
}

void EchoCanceller::processFrame()
{
    std::copy(m_gathered.begin(), m_gathered.end(), m_processed.begin());
    const auto channels = static_cast<std::size_t>(m_channels);
    if (m_echoDelay >= 0) {
        // The filter runs once, on the microphone's channels averaged, and its estimate of the
        // echo is taken from each channel: a microphone's channels hear the output alike, and what
        // is not echo stays as it came, in float.
        for (std::size_t i = 0; i < m_frame; ++i) {
            float sum = 0.0f;
            for (std::size_t c = 0; c < channels; ++c)
                sum += m_gathered[i * channels + c];
            m_microphone16[i] = toSample(sum / static_cast<float>(m_channels));
        }
        speex_echo_cancellation(m_echo.get(), m_microphone16.data(), m_output16.data(), m_result16.data());
        for (std::size_t i = 0; i < m_frame; ++i) {
            const float echo = static_cast<float>(m_microphone16[i] - m_result16[i]) / 32767.0f;
            for (std::size_t c = 0; c < channels; ++c)
                m_processed[i * channels + c] -= echo;
        }
    }
    for (std::size_t c = 0; c < m_noise.size(); ++c) {
        for (std::size_t i = 0; i < m_frame; ++i)
            m_channel16[i] = toSample(m_processed[i * channels + c]);
        speex_preprocess_run(m_noise[c].get(), m_channel16.data());
        for (std::size_t i = 0; i < m_frame; ++i)
            m_processed[i * channels + c] = static_cast<float>(m_channel16[i]) / 32767.0f;
    }
}

void EchoCanceller::noteDecimated(float microphone, float output)
{
    // A first difference whitens both enough that speech's low tones do not smear the peak.
    const float whiteMicrophone = microphone - m_previousMicrophone;
    const float whiteOutput = output - m_previousOutput;
    m_previousMicrophone = microphone;
    m_previousOutput = output;

    // The output newest first, twice over, so that delay k's frame lies k after the newest in one
    // run, read in steps of whole vectors.
    const std::size_t size = m_correlation.size();
    m_decimatedNewest = m_decimatedNewest == 0 ? size - 1 : m_decimatedNewest - 1;
    m_decimatedOutput[m_decimatedNewest] = m_decimatedOutput[m_decimatedNewest + size] = whiteOutput;
    correlate(m_correlation.data(), m_decimatedOutput.data() + m_decimatedNewest, whiteMicrophone, size);
    m_microphoneEnergy += whiteMicrophone * whiteMicrophone;
    m_outputEnergy += whiteOutput * whiteOutput;

    if (++m_sinceDecay == kDecayEvery) {
        m_sinceDecay = 0;
        const double searchRate = static_cast<double>(m_rate) / m_decimation;
        const auto decay =
            static_cast<float>(std::exp(-static_cast<double>(kDecayEvery) / (searchRate * kForgetSeconds)));
        for (float& value : m_correlation)
            value *= decay;
        m_microphoneEnergy *= decay;
        m_outputEnergy *= decay;
    }
    const double searchRate = static_cast<double>(m_rate) / m_decimation;
    if (++m_sinceDecision >= static_cast<std::size_t>(searchRate * kDecisionSeconds)) {
        m_sinceDecision = 0;
        decideDelay();
    }
}

void EchoCanceller::decideDelay()
{
    std::size_t best = 0;
    float bestValue = 0.0f;
    float sum = 0.0f;
    for (std::size_t k = 0; k < m_correlation.size(); ++k) {
        const float value = std::fabs(m_correlation[k]);
        sum += value;
        if (value > bestValue) {
            bestValue = value;
            best = k;
        }
    }
    const float average = sum / static_cast<float>(m_correlation.size());
    const float scale = std::sqrt(m_microphoneEnergy * m_outputEnergy);
    if (scale <= 0.0f || bestValue < kPeakOverAverage * average || bestValue < kLeastCorrelation * scale) {
        m_candidate = -1;
        return;
    }
    const int delay = static_cast<int>(best) * m_decimation;
    const int same = m_rate * kSameDelayMs / 1000;
    const bool confirmed = m_candidate >= 0 && std::abs(delay - m_candidate) <= same;
    m_candidate = delay;
    if (!confirmed)
        return;
    // The filter follows a delay that moves a little; one that moves further starts it again.
    const int lead = m_rate * kFilterLeadMs / 1000;
    // Where the echo lies now, with the microphone's wander that the output's reading follows.
    const double followed = m_echoDelay - m_wander;
    if (m_echoDelay >= 0 && std::abs(delay - followed) <= lead / 2)
        return;
    m_echoDelay = delay;
    m_filterDelay = static_cast<std::size_t>(std::max(0, delay - lead));
    m_wander = 0.0;
    speex_echo_state_reset(m_echo.get());
}

} // namespace aurevant
