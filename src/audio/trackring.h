#pragma once

#include "audio/audioring.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace aurevant {

// A mix's two sources apart, for files of their own, beside the ring that carries the mix: for
// each block the capture writes into the mix's ring, the same frames of the output's side and of
// the input's side (16-bit, output left and right, then input left and right), marked with the
// position in the mix's ring where that block goes. The recorder asks for the frames of each
// block it reads and gets them frame for frame, silence where the ring holds none (audio lost,
// or a capture that kept no tracks), so the files of one take line up sample by sample whatever
// was lost. Made empty; the first capture that keeps tracks takes its memory, kept from then on.
// One producer (the capture thread that runs), one consumer (the recorder thread), no locks.
class TrackRing {
public:
    static constexpr int kChannels = 4;
    static constexpr int kFrameBytes = kChannels * 2;

    TrackRing();
    ~TrackRing();
    TrackRing(const TrackRing&) = delete;
    TrackRing& operator=(const TrackRing&) = delete;

    // Before the capture that writes starts (its thread's start orders this before the writes):
    // room for `frames` frames, and blocks of up to `blockFrames`. Later calls change nothing.
    void prepare(std::size_t frames, std::size_t blockFrames);
    // Any thread: whether prepare has run.
    bool prepared() const { return m_ring.load(std::memory_order_acquire) != nullptr; }

    // Producer, just before the mix's block of `frames` frames (of `mixFrameBytes` each) is
    // written at `position` (the mix ring's written bytes): the two sides' stereo frames of that
    // block. Written again for the same position when the mix's ring dropped the block: the
    // later one counts.
    void write(std::uint64_t position, int mixFrameBytes, const std::int16_t* output, const std::int16_t* input,
        std::size_t frames);

    // Consumer: the frames of the mix's block read at `position` of `frames` frames of
    // `mixFrameBytes` each, into `out` (frames × kChannels samples); what lies before is let go.
    void readFor(std::uint64_t position, std::size_t frames, int mixFrameBytes, std::int16_t* out);

private:
    struct Header {
        std::uint64_t position = 0;
        std::uint64_t frames = 0;
    };
    // Consumer: the next record's header into m_next, if one is there.
    bool takeHeader();
    // Consumer: the record in m_next becomes the current one, unless a later one of the same
    // position follows it.
    bool nextRecord();

    std::unique_ptr<AudioRing> m_storage;
    std::atomic<AudioRing*> m_ring{nullptr};
    std::vector<std::uint8_t> m_outgoing; // producer: a record as it goes into the ring
    std::size_t m_blockFrames = 0;

    // Consumer: the record being read, its frames from the consumer's place on; and the header
    // read after it, if any.
    std::vector<std::int16_t> m_record;
    Header m_current;
    std::size_t m_currentOffset = 0; // frames of m_record already passed
    bool m_haveCurrent = false;
    Header m_next;
    bool m_haveNext = false;
};

} // namespace aurevant
