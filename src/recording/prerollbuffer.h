#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace aurevant {

// The latest audio heard while VOX waits for sound, so that a passage can start a little before
// the block that opened it. A ring of bytes sized once for the longest pre-roll; keeping a block
// allocates nothing. Used by the thread that records.
class PreRollBuffer {
public:
    // Keeps at most `bytes` bytes (rounded down to whole frames of `frameBytes`); empties the
    // ring. Allocates only when the ring must grow.
    void setCapacity(int bytes, int frameBytes);
    int capacity() const { return m_capacity; }

    // Keeps a block of whole frames, forgetting the oldest bytes beyond the capacity.
    void keep(const std::uint8_t* data, int size);
    void clear();
    int size() const { return m_size; }

    // The kept audio, oldest first, in at most two pieces.
    struct Pieces {
        std::span<const std::uint8_t> first;
        std::span<const std::uint8_t> second;
    };
    Pieces pieces() const;

private:
    std::vector<std::uint8_t> m_ring;
    int m_capacity = 0;
    int m_start = 0; // the oldest kept byte
    int m_size = 0;
};

} // namespace aurevant
