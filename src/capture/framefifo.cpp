/*
 * A ring buffer addressed by running frame numbers: a frame's slot is its number modulo the
 * capacity. Only the end number and the size are stored, and the oldest number is their
 * difference, so letting frames go just shrinks the size and moves no samples. Nothing here locks,
 * so calls from several threads need outside ordering.
 */
#include "capture/framefifo.h"

#include <algorithm>
#include <cstring>

namespace aurevant {

FrameFifo::FrameFifo(int channels, std::size_t capacityFrames)
    : m_channels(channels), m_capacity(std::max<std::size_t>(capacityFrames, 1)),
      // Not value-initialised: the pages of a large buffer are only taken as audio fills them.
      m_samples(new float[m_capacity * static_cast<std::size_t>(channels)])
{ }

void FrameFifo::push(const float* frames, std::size_t count)
{
    const std::size_t channels = static_cast<std::size_t>(m_channels);
    // More than fits: only the newest frames are kept.
    if (count > m_capacity) {
        if (frames)
            frames += (count - m_capacity) * channels;
        // Skipped frames still count in the numbering: with room for 100, a push of 250 skips 150,
        // and the end advances by 250 in all.
        m_end += count - m_capacity;
        m_size = 0;
        count = m_capacity;
    }
    while (count > 0) {
        // A run that reaches the end of the buffer is split, and the rest continues at slot 0.
        const std::size_t at = m_end % m_capacity;
        const std::size_t piece = std::min(count, m_capacity - at);
        float* target = m_samples.get() + at * channels;
        if (frames) {
            std::memcpy(target, frames, piece * channels * sizeof(float));
            frames += piece * channels;
        } else {
            std::fill(target, target + piece * channels, 0.0f);
        }
        m_end += piece;
        m_size = std::min(m_size + piece, m_capacity);
        count -= piece;
    }
}

void FrameFifo::addOldestInto(float* mix, std::size_t count)
{
    const std::size_t channels = static_cast<std::size_t>(m_channels);
    // Asking for more than is held leaves the tail of the mix unchanged.
    count = std::min(count, m_size);
    std::uint64_t frame = begin();
    while (count > 0) {
        const std::size_t at = frame % m_capacity;
        const std::size_t piece = std::min(count, m_capacity - at);
        const float* source = m_samples.get() + at * channels;
        for (std::size_t i = 0; i < piece * channels; ++i)
            mix[i] += source[i];
        mix += piece * channels;
        frame += piece;
        m_size -= piece;
        count -= piece;
    }
}

void FrameFifo::discardOldest(std::size_t count)
{
    m_size -= std::min(count, m_size);
}

void FrameFifo::discardBefore(std::uint64_t frame)
{
    // Limited to the size while still 64 bits wide; a number past the end empties the buffer.
    if (frame > begin())
        discardOldest(static_cast<std::size_t>(std::min<std::uint64_t>(frame - begin(), m_size)));
}

} // namespace aurevant
