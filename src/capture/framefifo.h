#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace aurevant {

// Interleaved float frames of one stream, in arrival order, each known by its number since the
// stream began. Holds a fixed number of frames, allocated once (and touched only as they fill);
// when full, the oldest go.
class FrameFifo {
public:
    FrameFifo(int channels, std::size_t capacityFrames);

    int channels() const { return m_channels; }
    std::size_t size() const { return m_size; }
    // The number of the oldest frame held, and one past the newest.
    std::uint64_t begin() const { return m_end - m_size; }
    std::uint64_t end() const { return m_end; }

    // Appends `count` frames; null data appends silence.
    void push(const float* frames, std::size_t count);
    // Channel `channel` of frame number `frame`, which must be held.
    float sample(std::uint64_t frame, int channel) const
    {
        return m_samples[(frame % m_capacity) * static_cast<std::size_t>(m_channels) + static_cast<std::size_t>(channel)];
    }
    // Where frame number `frame` is stored: consecutive frames lie in consecutive slots, slot 0
    // after the last.
    std::size_t capacity() const { return m_capacity; }
    std::size_t slotOf(std::uint64_t frame) const { return frame % m_capacity; }
    const float* slotFrame(std::size_t slot) const
    {
        return m_samples.get() + slot * static_cast<std::size_t>(m_channels);
    }
    // Adds the oldest `count` frames (at most size()) to `mix`, frame by frame, and lets them go.
    void addOldestInto(float* mix, std::size_t count);
    void discardOldest(std::size_t count);
    // Lets go of every frame numbered before `frame`.
    void discardBefore(std::uint64_t frame);
    // Empty, numbering on.
    void clear() { m_size = 0; }

private:
    int m_channels;
    std::size_t m_capacity;
    std::unique_ptr<float[]> m_samples;
    std::uint64_t m_end = 0;
    std::size_t m_size = 0;
};

} // namespace aurevant
