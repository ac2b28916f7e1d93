#pragma once

#include "base/tracktags.h"
#include "stream/streamformat.h"
#include "writers/lastoggpage.h"
#include "writers/outputfile.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <span>

namespace aurevant {

class OggHeaders;

// One file of a station's bytes as sent: whole frames or pages written as they come, so that it
// plays up to its last one whatever happens to the program. MP3 starts with an ID3v2 tag of fixed
// room, Ogg with the stream's headers and a comment packet of fixed room (its pages numbered
// anew), AAC bare; the room takes the tags in place when the title becomes known later. Named
// after the title. Owned by the take, on the stream's thread.
class StreamFile {
public:
    // Creates the file exclusively in `folder`, named after the tags or else `fallbackName`, with
    // the extension of the format; a name in use gets " (2)", " (3)", ... Ogg needs complete
    // headers. Null with the errno in `error` when it cannot be made.
    static std::unique_ptr<StreamFile> create(const QString& folder, const QString& fallbackName, StreamFormat format,
        const TrackTags& tags, const OggHeaders* headers, int& error);

    // Returns 0 or the errno.
    int writeFrame(std::span<const std::uint8_t> frame);
    // Writes the tags into the room at the start and renames the file after them.
    // Returns 0 or the errno.
    int retag(const TrackTags& tags, const QString& fallbackName);
    // Ends an Ogg stream on its last page and closes the file. Returns 0 or the errno.
    int finish();

    const QString& path() const { return m_path; }
    std::uint64_t bytes() const { return m_file.position(); }
    std::uint64_t frames() const { return m_frames; }

private:
    StreamFile() = default;
    int writeTags(const TrackTags& tags);

    OutputFile m_file;
    QString m_folder;
    QString m_path;
    StreamFormat m_format = StreamFormat::Unknown;
    QByteArray m_commentMagic;
    bool m_commentFramingBit = false;
    std::uint32_t m_nextSequence = 0;
    LastOggPage m_lastPage;
    std::uint64_t m_frames = 0;
};

// The file name (without folder and extension) of a title: "Artist - Title", the title, or
// the fallback; without the characters no file name may hold.
QString streamFileBaseName(const TrackTags& tags, const QString& fallbackName);

} // namespace aurevant
