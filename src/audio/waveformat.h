#pragma once

#include <cstdint>

namespace aurevant {

// The recording format: interleaved signed 16-bit little-endian PCM. The whole program records
// stereo at the default output's rate; the capture side builds it once with makePcmFormat.
struct WaveFormat {
    std::uint16_t formatTag = 1; // PCM
    std::uint16_t channels = 2;
    std::uint32_t samplesPerSec = 44100;
    std::uint32_t avgBytesPerSec = 44100 * 4;
    std::uint16_t blockAlign = 4;
    std::uint16_t bitsPerSample = 16;
    std::uint16_t extraSize = 0;
};

WaveFormat makePcmFormat(std::uint32_t rate, std::uint16_t channels);

// The largest PCM block the recorder takes at once: 131,072 stereo frames, about 3 s at 44.1 kHz.
// Blocks are normally a tenth of a second; the capture's buffers are sized by this.
inline constexpr int kMaxPcmBlockBytes = 524288;

} // namespace aurevant
