#include "writers/audiowriter.h"

WaveFormat makePcmFormat(std::uint32_t rate, std::uint16_t channels)
{
    WaveFormat format;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.blockAlign = static_cast<std::uint16_t>(channels * 2);
    format.avgBytesPerSec = format.blockAlign * rate;
    return format;
}

void AudioWriter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    finishFile();
}

void AudioWriter::finishQuietly() noexcept
{
    try {
        finish();
    } catch (const WriterError&) {
        // Nobody is left to tell; the file ends on what was written whole.
    }
}
