#pragma once

#include "writers/outputfile.h"

#include <cstddef>
#include <cstdint>

namespace aurevant {

// Where the last whole Ogg page written to a file starts and how long it is, so that a file cut
// short by a failed write can still end its stream there. Used by the writers of Ogg formats.
class LastOggPage {
public:
    // Called after pages were written successfully; offset and size are those of the last one.
    void set(std::uint64_t offset, std::size_t size)
    {
        m_offset = offset;
        m_size = size;
    }

    // Sets the end-of-stream flag of that page and its checksum, in place: the file does not
    // grow, so even a full disk takes it. Failures are ignored; the file then stays as it was.
    void markEndOfStream(OutputFile& file) const noexcept;

private:
    std::uint64_t m_offset = 0;
    std::size_t m_size = 0;
};

} // namespace aurevant
