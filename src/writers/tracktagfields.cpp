/*
 * Turns a track's title, artist and album into Vorbis comment fields or ID3v2.4 text frames. The
 * creation forms leave out an empty text, while the replacement form keeps it as an empty value. A
 * shared table pairs each text with its name in both formats, and putSyncsafe writes the frame
 * sizes.
 */
#include "writers/tracktagfields.h"

#include <cstring>

namespace aurevant {

namespace {

constexpr std::size_t kId3HeaderBytes = 10;

struct NamedText {
    const char* commentName;
    const char* frameId;
    const QString& text;
};

} // namespace

std::vector<TagField> trackCommentFields(const TrackTags& tags)
{
    std::vector<TagField> fields;
    for (const NamedText& field : {NamedText{"TITLE", "TIT2", tags.title}, NamedText{"ARTIST", "TPE1", tags.artist},
             NamedText{"ALBUM", "TALB", tags.album}}) {
        if (!field.text.isEmpty())
            fields.emplace_back(field.commentName, field.text.toUtf8());
    }
    return fields;
}

std::vector<TagField> trackCommentReplacements(const TrackTags& tags)
{
    return {{"TITLE", tags.title.toUtf8()}, {"ARTIST", tags.artist.toUtf8()}, {"ALBUM", tags.album.toUtf8()}};
}

std::vector<std::uint8_t> id3TrackFrames(const TrackTags& tags)
{
    std::vector<std::uint8_t> frames;
    for (const NamedText& field : {NamedText{"TITLE", "TIT2", tags.title}, NamedText{"ARTIST", "TPE1", tags.artist},
             NamedText{"ALBUM", "TALB", tags.album}}) {
        if (field.text.isEmpty())
            continue;
        const QByteArray text = field.text.toUtf8();
        const std::size_t start = frames.size();
        // Zero filling leaves the two flag bytes after the size at 0. A three-byte title takes 10
        // + 1 + 3 = 14 bytes, and its size field says 4: encoding byte and text, without the
        // header.
        frames.resize(start + kId3HeaderBytes + 1 + static_cast<std::size_t>(text.size()), 0);
        std::memcpy(frames.data() + start, field.frameId, 4);
        putSyncsafe(frames.data() + start + 4, static_cast<std::uint32_t>(1 + text.size()));
        frames[start + kId3HeaderBytes] = 3; // UTF-8
        std::memcpy(
            frames.data() + start + kId3HeaderBytes + 1, text.constData(), static_cast<std::size_t>(text.size()));
    }
    return frames;
}

} // namespace aurevant
