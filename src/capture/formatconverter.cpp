#include "capture/formatconverter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace aurevant {

namespace {

constexpr float kRounder = 12582912.0f; // 1.5 × 2^23

// A sample scaled so that full scale is 32768, clipped, rounded to the nearest integer (ties to
// even, as lrint) and NaN as 0.
inline std::int16_t scaledToPcm16(float scaled)
{
    // NOLINTNEXTLINE(misc-redundant-expression): false only for NaN
    scaled = scaled == scaled ? scaled : 0.0f;
    scaled = std::min(std::max(scaled, -32768.0f), 32767.0f);
    return static_cast<std::int16_t>(static_cast<int>((scaled + kRounder) - kRounder));
}

// The same for kWidth samples at once, in GCC's vector types, without a branch: the compiler does
// not vectorise the plain loop at -O2, nor where a comparison might trap. Adding and taking away
// kRounder rounds as the processor's default mode does.
constexpr std::size_t kWidth = 8;
using Floats = float __attribute__((vector_size(kWidth * sizeof(float))));
using Ints = std::int32_t __attribute__((vector_size(kWidth * sizeof(std::int32_t))));
using Shorts = std::int16_t __attribute__((vector_size(kWidth * sizeof(std::int16_t))));

// By reference: a vector wider than the baseline processor's registers, passed by value, would
// change the calling convention with the processor.
inline void storePcm16(const Floats& samples, std::int16_t* output)
{
    Floats scaled = samples;
    const Floats zero{};
    const Floats lowest = zero - 32768.0f;
    const Floats highest = zero + 32767.0f;
    // NOLINTNEXTLINE(misc-redundant-expression): false only for NaN
    scaled = scaled == scaled ? scaled : zero;
    scaled = scaled < lowest ? lowest : scaled;
    scaled = scaled > highest ? highest : scaled;
    const Shorts converted =
        __builtin_convertvector(__builtin_convertvector((scaled + kRounder) - kRounder, Ints), Shorts);
    std::memcpy(output, &converted, sizeof converted);
}

inline void loadFloats(const float* samples, Floats& loaded)
{
    std::memcpy(&loaded, samples, sizeof loaded);
}

inline void loadFloats(const std::int16_t* samples, Floats& loaded)
{
    Shorts shorts;
    std::memcpy(&shorts, samples, sizeof shorts);
    loaded = __builtin_convertvector(shorts, Floats);
}

// The front pair of each frame, times `scale`, as 16-bit stereo.
template <typename Sample>
void frontPairToPcm16(
    const Sample* input, int frames, int channels, int left, int right, float scale, std::int16_t* output)
{
    const std::size_t values = static_cast<std::size_t>(frames) * 2;
    std::size_t i = 0;
    if (channels == 2 && left == 0 && right == 1) {
        for (; i + kWidth <= values; i += kWidth) {
            Floats loaded;
            loadFloats(input + i, loaded);
            loaded *= scale;
            storePcm16(loaded, output + i);
        }
        for (; i < values; ++i)
            output[i] = scaledToPcm16(static_cast<float>(input[i]) * scale);
        return;
    }
    const auto stride = static_cast<std::size_t>(channels);
    const auto l = static_cast<std::size_t>(left);
    const auto r = static_cast<std::size_t>(right);
    const auto count = static_cast<std::size_t>(frames);
    constexpr std::size_t kFrames = 4; // kWidth values
    std::size_t f = 0;
    for (; f + kFrames <= count; f += kFrames) {
        // Built in registers: stored one by one and loaded as a vector, they would wait on the stores.
        const Sample* a = input + f * stride;
        const Sample* b = a + stride;
        const Sample* c = b + stride;
        const Sample* d = c + stride;
        Floats picked{static_cast<float>(a[l]), static_cast<float>(a[r]), static_cast<float>(b[l]),
            static_cast<float>(b[r]), static_cast<float>(c[l]), static_cast<float>(c[r]), static_cast<float>(d[l]),
            static_cast<float>(d[r])};
        picked *= scale;
        storePcm16(picked, output + 2 * f);
    }
    for (; f < count; ++f) {
        output[2 * f] = scaledToPcm16(static_cast<float>(input[f * stride + l]) * scale);
        output[2 * f + 1] = scaledToPcm16(static_cast<float>(input[f * stride + r]) * scale);
    }
}

} // namespace

std::int16_t floatToPcm16(float sample)
{
    return scaledToPcm16(sample * 32768.0f);
}

FormatConverter::FormatConverter(int inputRate, int inputChannels, int outputRate, int leftChannel, int rightChannel)
    : m_inputChannels(inputChannels), m_left(inputChannels == 1 ? 0 : leftChannel),
      m_right(inputChannels == 1 ? 0 : rightChannel)
{
    if (inputRate <= 0 || outputRate <= 0 || inputChannels <= 0)
        throw std::invalid_argument("invalid conversion format");
    m_maxInputFrames = kStereoFrames;
    if (inputRate != outputRate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        m_resampler.reset(soxr_create(inputRate, outputRate, 2, &error, &io, &quality, nullptr));
        if (error || !m_resampler)
            throw std::runtime_error(error ? error : "soxr_create failed");
        m_stereo.resize(kStereoFrames * 2);
        m_resampled.resize(kStereoFrames * 2);
        // Leave room for what the filter still holds from the previous call.
        const double ratio = static_cast<double>(outputRate) / inputRate;
        m_maxInputFrames = std::max(1, static_cast<int>((kStereoFrames - 4096) / ratio));
        m_maxInputFrames = std::min(m_maxInputFrames, kStereoFrames);
    }
}

template <typename Sample> void FormatConverter::reduceToStereo(const Sample* input, int frames, float scale)
{
    float* out = m_stereo.data();
    const auto stride = static_cast<std::size_t>(m_inputChannels);
    const auto l = static_cast<std::size_t>(m_left);
    const auto r = static_cast<std::size_t>(m_right);
    for (std::size_t i = 0; i < static_cast<std::size_t>(frames); ++i) {
        out[2 * i] = static_cast<float>(input[i * stride + l]) * scale;
        out[2 * i + 1] = static_cast<float>(input[i * stride + r]) * scale;
    }
}

int FormatConverter::resample(int frames, std::int16_t* output)
{
    std::size_t used = 0;
    std::size_t outFrames = 0;
    while (used < static_cast<std::size_t>(frames) && outFrames < m_resampled.size() / 2) {
        std::size_t inDone = 0;
        std::size_t outDone = 0;
        const soxr_error_t error = soxr_process(m_resampler.get(), m_stereo.data() + used * 2, frames - used, &inDone,
            m_resampled.data() + outFrames * 2, m_resampled.size() / 2 - outFrames, &outDone);
        if (error)
            throw std::runtime_error(error);
        used += inDone;
        outFrames += outDone;
        if (inDone == 0 && outDone == 0)
            break;
    }
    frontPairToPcm16(m_resampled.data(), static_cast<int>(outFrames), 2, 0, 1, 32768.0f, output);
    return static_cast<int>(outFrames * 4);
}

// The input stays as it is, so that converting it twice can never apply the gain twice.
int FormatConverter::convert(const float* input, int frames, float gain, std::int16_t* output)
{
    frames = std::clamp(frames, 0, m_maxInputFrames);
    if (m_resampler) {
        reduceToStereo(input, frames, gain);
        return resample(frames, output);
    }
    frontPairToPcm16(input, frames, m_inputChannels, m_left, m_right, gain * 32768.0f, output);
    return frames * 4;
}

int FormatConverter::convert(const std::int16_t* input, int frames, float gain, std::int16_t* output)
{
    frames = std::clamp(frames, 0, m_maxInputFrames);
    if (m_resampler) {
        reduceToStereo(input, frames, gain / 32768.0f);
        return resample(frames, output);
    }
    if (passesThrough(gain))
        std::memcpy(output, input, static_cast<std::size_t>(frames) * 4);
    else
        frontPairToPcm16(input, frames, m_inputChannels, m_left, m_right, gain, output);
    return frames * 4;
}

} // namespace aurevant
