/*
 * Converts a batch in three steps: reduceToStereo applies the gain and picks two channels into
 * m_stereo, soxr resamples that into m_resampled if the rates differ, and floatToPcm16 clips the
 * result into the caller's buffer. The constructor sizes both buffers and derives the input limit
 * that keeps the output within one block. The resampler carries filter state from call to call, so
 * batches must come in stream order.
 */
#include "capture/formatconverter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace aurevant {

std::int16_t floatToPcm16(float sample)
{
    // 0.5 becomes 16384, while 1.0 becomes 32768, one more than 16 bits hold, and is clipped to
    // 32767.
    const float scaled = sample * 32768.0f;
    if (scaled >= 32767.0f)
        return 32767;
    if (scaled <= -32768.0f)
        return -32768;
    // NaN fails both comparisons above and would reach lrint, whose result for it is unspecified;
    // it becomes silence.
    if (std::isnan(scaled))
        return 0;
    return static_cast<std::int16_t>(std::lrint(scaled));
}

FormatConverter::FormatConverter(int inputRate, int inputChannels, int outputRate, int leftChannel, int rightChannel)
    : m_inputChannels(inputChannels), m_left(leftChannel), m_right(rightChannel), m_stereo(kStereoFrames * 2)
{
    if (inputRate <= 0 || outputRate <= 0 || inputChannels <= 0)
        throw std::invalid_argument("invalid conversion format");
    m_maxInputFrames = kStereoFrames;
    if (inputRate != outputRate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        // Two channels whatever the input has, because the reduction to stereo runs first.
        m_resampler.reset(soxr_create(inputRate, outputRate, 2, &error, &io, &quality, nullptr));
        if (error || !m_resampler)
            throw std::runtime_error(error ? error : "soxr_create failed");
        m_resampled.resize(kStereoFrames * 2);
        // Leave room for what the filter still holds from the previous call.
        const double ratio = static_cast<double>(outputRate) / inputRate;
        m_maxInputFrames = std::max(1, static_cast<int>((kStereoFrames - 4096) / ratio));
        // When the output rate is lower, the ratio is below 1 and the quotient can exceed
        // kStereoFrames, which is all m_stereo holds.
        m_maxInputFrames = std::min(m_maxInputFrames, kStereoFrames);
    }
}

void FormatConverter::reduceToStereo(const float* input, int frames, float gain)
{
    float* out = m_stereo.data();
    // Mono goes to both sides without using m_right, whose default of 1 would read the next frame.
    if (m_inputChannels == 1) {
        for (int i = 0; i < frames; ++i) {
            out[2 * i] = input[i] * gain;
            out[2 * i + 1] = input[i] * gain;
        }
        return;
    }
    const int channels = m_inputChannels;
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = input[i * channels + m_left] * gain;
        out[2 * i + 1] = input[i * channels + m_right] * gain;
    }
}

int FormatConverter::convert(const float* input, int frames, float gain, std::int16_t* output)
{
    // Frames beyond the limit are not converted and the return value does not tell, so callers
    // split their input by maxInputFrames.
    frames = std::clamp(frames, 0, m_maxInputFrames);
    // The input stays as it is, so that converting it twice can never apply the gain twice.
    reduceToStereo(input, frames, gain);

    const float* pcm = m_stereo.data();
    std::size_t outFrames = static_cast<std::size_t>(frames);
    if (m_resampler) {
        std::size_t used = 0;
        outFrames = 0;
        // One soxr_process call may take only part of the input, so the loop goes on from where it
        // stopped until the input is used or the output is full.
        while (used < static_cast<std::size_t>(frames) && outFrames < m_resampled.size() / 2) {
            std::size_t inDone = 0;
            std::size_t outDone = 0;
            const soxr_error_t error = soxr_process(m_resampler.get(), m_stereo.data() + used * 2, frames - used,
                &inDone, m_resampled.data() + outFrames * 2, m_resampled.size() / 2 - outFrames, &outDone);
            if (error)
                throw std::runtime_error(error);
            used += inDone;
            outFrames += outDone;
            // Without progress on either side another call would repeat the same step forever.
            if (inDone == 0 && outDone == 0)
                break;
        }
        pcm = m_resampled.data();
    }
    for (std::size_t i = 0; i < outFrames * 2; ++i)
        output[i] = floatToPcm16(pcm[i]);
    return static_cast<int>(outFrames * 4);
}

} // namespace aurevant
