#pragma once

#include "audio/audioring.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace aurevant {

// The consumer's side of the ring: takes what the capture wrote in blocks of at most the size
// the capture writes, which the recorder's rules work in, and turns each gap into silence of its
// length, so that the recording's timeline never shrinks. Allocates its blocks once.
class RingReader {
public:
    using BlockHandler = std::function<void(const void* data, int size)>;
    using GapHandler = std::function<void(const AudioRing::Gap& gap)>;

    // maxBlockBytes: the largest block drain may be asked for.
    RingReader(AudioRing& ring, int maxBlockBytes);

    // Hands over everything the ring holds now: blocks of at most `blockBytes` (whole frames),
    // and for each gap first `gapHandler`, then silence of the gap's length as blocks. A handler
    // may call drain again (a message box's event loop); that call returns at once and the outer
    // one goes on.
    void drain(int blockBytes, const BlockHandler& blockHandler, const GapHandler& gapHandler);
    bool draining() const { return m_draining; }

private:
    void handOverSilence(std::uint64_t bytes, int blockBytes, const BlockHandler& blockHandler);

    AudioRing& m_ring;
    int m_maxBlockBytes;
    std::unique_ptr<std::uint8_t[]> m_block;
    std::unique_ptr<std::uint8_t[]> m_silence;
    bool m_draining = false;
};

} // namespace aurevant
