#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace aurevant {

// The quiet blocks of a VOX passage, held back from the file until sound returns (then all of
// them are written, in order) or the passage ends (then only the post-roll is). A queue of bytes
// sized once when recording starts; holding a block allocates nothing. With tracks, each frame's
// tracks are held beside it, `trackScale` bytes for each byte of the frame. Used by the thread
// that records.
class HeldSilence {
public:
    // Room for at least `bytes` bytes, and their tracks when `trackScale` is not 0; empties the
    // queue. Allocates only when it must grow.
    void reserve(int bytes, int trackScale = 0);
    int capacity() const { return static_cast<int>(m_ring.size()); }
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    int room() const { return capacity() - m_size; }

    // Appends a block of at most room() bytes, with its tracks (silence without).
    void hold(const std::uint8_t* data, int size, const std::uint8_t* tracks = nullptr);
    // The oldest `bytes` bytes (at most size()), in at most two pieces, and their tracks' pieces
    // (empty without tracks).
    struct Pieces {
        std::span<const std::uint8_t> first;
        std::span<const std::uint8_t> second;
        std::span<const std::uint8_t> tracksFirst;
        std::span<const std::uint8_t> tracksSecond;
    };
    Pieces oldest(int bytes) const;
    // Forgets the oldest `bytes` bytes.
    void drop(int bytes);
    void clear();

private:
    std::vector<std::uint8_t> m_ring;
    std::vector<std::uint8_t> m_tracks;
    int m_trackScale = 0;
    int m_start = 0; // the oldest held byte
    int m_size = 0;
};

} // namespace aurevant
