/*
 * Derives a 16-bit PCM format; 44,100 Hz stereo gives 4 bytes per frame and 176,400 per second.
 */
#include "audio/waveformat.h"

namespace aurevant {

WaveFormat makePcmFormat(std::uint32_t rate, std::uint16_t channels)
{
    WaveFormat format;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.blockAlign = static_cast<std::uint16_t>(channels * 2);
    format.avgBytesPerSec = format.blockAlign * rate;
    return format;
}

} // namespace aurevant
