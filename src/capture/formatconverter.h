#pragma once

#include "audio/waveformat.h"
#include "base/chandle.h"

#include <soxr.h>

#include <cstdint>
#include <vector>

namespace aurevant {

// Turns batches of interleaved audio in the server's layout (float, or 16-bit where the server's
// own format is 16-bit) into interleaved 16-bit stereo at the recording rate: gain, channel
// reduction, rate conversion (libsoxr, only when the rates differ) and clipping. Owns its buffers,
// allocated once. Used by the capture thread only.
class FormatConverter {
public:
    // Stereo frames of the largest output, which is the largest block.
    static constexpr int kStereoFrames = kMaxPcmBlockBytes / 4;

    // leftChannel and rightChannel: positions of front left and front right in an input frame.
    FormatConverter(int inputRate, int inputChannels, int outputRate, int leftChannel = 0, int rightChannel = 1);

    // Most input frames one call may take so that its output fits kMaxPcmBlockBytes.
    int maxInputFrames() const { return m_maxInputFrames; }

    // Reduces the frames of `input` to stereo at the gain and writes 16-bit stereo to `output`
    // (room for kMaxPcmBlockBytes); `input` is left as it is. Returns the bytes written, possibly 0.
    int convert(const float* input, int frames, float gain, std::int16_t* output);
    // The same from 16-bit input (full scale 32768).
    int convert(const std::int16_t* input, int frames, float gain, std::int16_t* output);
    // Whether 16-bit input at this gain would come out as it went in, so that it need not be
    // converted at all.
    bool passesThrough(float gain) const
    {
        return gain == 1.0f && !m_resampler && m_inputChannels == 2 && m_left == 0 && m_right == 1;
    }

private:
    // Into m_stereo, scaled by `scale`.
    template <typename Sample> void reduceToStereo(const Sample* input, int frames, float scale);
    // Converts m_stereo's frames (full scale 1.0) through the resampler into `output`.
    int resample(int frames, std::int16_t* output);

    int m_inputChannels;
    int m_left;
    int m_right;
    int m_maxInputFrames;
    std::vector<float> m_stereo;
    std::vector<float> m_resampled;
    CHandle<soxr, soxr_delete> m_resampler;
};

// Float to 16-bit with clipping at full scale; never wraps. NaN gives 0.
std::int16_t floatToPcm16(float sample);

} // namespace aurevant
