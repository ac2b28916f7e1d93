#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace aurevant {

// The latest audio heard while VOX waits for sound, so that a passage can start a little before
// the block that opened it. A ring of bytes sized once for the longest pre-roll; keeping a block
// allocates nothing. With tracks, each frame's tracks are kept beside it, `trackScale` bytes of
// tracks for each byte of the frame. Used by the thread that records.
class PreRollBuffer {
public:
    // Keeps at most `bytes` bytes (rounded down to whole frames of `frameBytes`), and their
    // tracks when `trackScale` is not 0; empties the ring. Allocates only when the ring must grow.
    void setCapacity(int bytes, int frameBytes, int trackScale = 0);
    int capacity() const { return m_capacity; }

    // Keeps a block of whole frames, forgetting the oldest bytes beyond the capacity; `tracks`
    // (size × trackScale bytes) go beside them, silence without.
    void keep(const std::uint8_t* data, int size, const std::uint8_t* tracks = nullptr);
    void clear();
    int size() const { return m_size; }

    // The kept audio, oldest first, in at most two pieces; the tracks' pieces the same (empty
    // without tracks).
    struct Pieces {
        std::span<const std::uint8_t> first;
        std::span<const std::uint8_t> second;
        std::span<const std::uint8_t> tracksFirst;
        std::span<const std::uint8_t> tracksSecond;
    };
    Pieces pieces() const;

private:
    // Copies `size` bytes into the ring at `at` (wrapping), and their tracks.
    void copyIn(int at, const std::uint8_t* data, const std::uint8_t* tracks, int size);

    std::vector<std::uint8_t> m_ring;
    std::vector<std::uint8_t> m_tracks;
    int m_trackScale = 0;
    int m_capacity = 0;
    int m_start = 0; // the oldest kept byte
    int m_size = 0;
};

} // namespace aurevant
