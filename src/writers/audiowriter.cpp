#include "writers/audiowriter.h"

namespace aurevant {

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

} // namespace aurevant
