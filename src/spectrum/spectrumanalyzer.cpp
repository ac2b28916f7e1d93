/*
 * Reduces a buffer of 16-bit PCM to a small array of numbers that a picture is drawn from.
 * analyze() clears the result, turns the byte count into frames and hands over to a transform, a
 * waveform or a peak level per channel. The first two share m_envelope as scratch space and refill
 * what they read of it, so nothing carries over from one call to the next.
 */
#include "spectrum/spectrumanalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace aurevant {

namespace {

// The pre-emphasis that lifts the high bands against the strong low ones.
constexpr float kEmphasis = 0.9f;
constexpr float kEnvelopeScale = 25.0f;

// A sample reduced to 8 bits, truncating toward zero as the pictures expect: -128..127.
int eightBits(std::int16_t sample)
{
    return sample / 256;
}

} // namespace

VisualMode visualModeFromIndex(int index)
{
    return index >= 0 && index < kVisualModeCount ? static_cast<VisualMode>(index) : VisualMode::Fft2;
}

int analysedByteCount(int length, int intervalMs, int rate, int channels)
{
    if (length <= 0 || rate <= 0 || channels <= 0)
        return 0;
    // A period of a second or more holds the whole buffer.
    const int periodsPerSecond = intervalMs > 0 ? 1000 / intervalMs : 0;
    if (periodsPerSecond <= 0)
        return length;
    // Bytes per second shared among the periods: 44100 Hz stereo at 40 ms gives 176400 / 25 =
    // 7056. Working in double avoids an int overflow, and the cap at `length` comes before the
    // cast.
    const double perPeriod = 2.0 * rate * channels / periodsPerSecond;
    return static_cast<int>(std::min<double>(length, std::floor(perPeriod)));
}

SpectrumAnalyzer::SpectrumAnalyzer()
    : m_envelope(kMaxFrames, 0), m_points(fftwf_alloc_complex(kFftSize)), m_bins(fftwf_alloc_complex(kFftSize))
{
    if (!m_points || !m_bins)
        throw std::bad_alloc();
    // The plan is tied to these two buffers, so spectrum() has to write its input to m_points and
    // read m_bins.
    m_plan.reset(fftwf_plan_dft_1d(kFftSize, m_points.get(), m_bins.get(), FFTW_FORWARD, FFTW_ESTIMATE));
}

SpectrumAnalyzer::~SpectrumAnalyzer() = default;

void SpectrumAnalyzer::analyze(VisualMode mode, const std::int16_t* samples, int count, int channels, Result& result)
{
    result.fill(0);
    if (!samples || count <= 0 || channels <= 0)
        return;
    // `count` is in bytes; an incomplete last frame is dropped, so 5345 bytes of stereo make 1336
    // frames.
    const int frames = count / static_cast<int>(sizeof(std::int16_t)) / channels;
    switch (mode) {
    case VisualMode::None:
        break;
    case VisualMode::Fft:
    case VisualMode::Fft2:
    case VisualMode::Fft3:
    case VisualMode::Fft4:
    case VisualMode::Fft6:
    case VisualMode::Fft7:
        spectrum(samples, frames, channels, result);
        break;
    case VisualMode::Wave:
    case VisualMode::Wave2:
        waveform(samples, frames, channels, result);
        break;
    case VisualMode::Vu:
    case VisualMode::Vu2:
        levels(samples, frames, channels, result);
        break;
    }
}

void SpectrumAnalyzer::spectrum(const std::int16_t* samples, int frames, int channels, Result& result)
{
    frames = std::clamp(frames, 0, kMaxFrames);
    // Frames averaged into each point: 1336 frames give a step of 5, which uses 1280 and leaves
    // out the last 56. Below 256 frames the step is 1 and zeros fill the remaining points.
    const int step = std::max(1, frames / kFftSize);
    // Bins past the buffer's end read zeros.
    const int used = std::min(kMaxFrames, std::max(frames, kFftSize * step));
    std::fill_n(m_envelope.begin(), used, 0);
    for (int i = 0; i < frames; ++i) {
        std::int32_t& envelope = m_envelope[static_cast<std::size_t>(i)];
        for (int c = 0; c < channels; ++c) {
            const int v = eightBits(samples[static_cast<std::size_t>(i) * channels + c]);
            // Channel order matters when signs differ: 10 then -3 leaves -3, while -3 then 10
            // leaves 10.
            if (v > 0 ? v > envelope : v < envelope)
                envelope = v;
        }
    }
    fftwf_complex* points = m_points.get();
    float previous = 0.0f;
    for (int k = 0; k < kFftSize; ++k) {
        int sum = 0;
        for (int j = 0; j < step; ++j) {
            const int index = k * step + j;
            sum += index < used ? m_envelope[static_cast<std::size_t>(index)] : 0;
        }
        const float value = static_cast<float>(sum / step) / kEnvelopeScale;
        // The first point has no predecessor and stays as it is. `previous` keeps the unfiltered
        // value, so 2 followed by 3 gives 2 and 3 - 0.9 * 2 = 1.2.
        points[k][0] = k == 0 ? value : value - kEmphasis * previous;
        points[k][1] = 0.0f;
        previous = value;
    }
    fftwf_execute(m_plan.get());
    const fftwf_complex* bins = m_bins.get();
    // The input is real, so the upper half of the bins mirrors the lower one and is not read. The
    // cap keeps each magnitude within 16 bits.
    for (int k = 0; k < kFftSize / 2; ++k)
        result[static_cast<std::size_t>(k)] =
            static_cast<std::int16_t>(std::lround(std::min(32767.0f, std::hypot(bins[k][0], bins[k][1]))));
}

void SpectrumAnalyzer::waveform(const std::int16_t* samples, int frames, int channels, Result& result)
{
    constexpr int kPoints = 127;
    frames = std::clamp(frames, 0, kMaxFrames);
    for (int i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += eightBits(samples[static_cast<std::size_t>(i) * channels + c]);
        // Moves the mean of the channels to 0..255: stereo values 64 and -32 average to 16 and are
        // stored as 144.
        m_envelope[static_cast<std::size_t>(i)] = sum / channels + 128;
    }
    // A buffer shorter than the picture draws the points it has and silence after them.
    const int step = std::max(1, frames / kPoints);
    for (int k = 0; k < kPoints; ++k) {
        int sum = 0;
        for (int j = 0; j < step; ++j) {
            const int index = k * step + j;
            sum += index < frames ? m_envelope[static_cast<std::size_t>(index)] : 128;
        }
        result[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(sum / step);
    }
}

void SpectrumAnalyzer::levels(const std::int16_t* samples, int frames, int channels, Result& result)
{
    // Channels beyond the size of the result have no place to go and are skipped.
    const int kept = std::min(channels, kResultSize);
    for (int c = 0; c < kept; ++c) {
        int loudest = 0;
        for (int i = 0; i < frames; ++i)
            loudest = std::max(loudest, std::abs(eightBits(samples[static_cast<std::size_t>(i) * channels + c])));
        result[static_cast<std::size_t>(c)] = static_cast<std::int16_t>(loudest);
    }
}

} // namespace aurevant
