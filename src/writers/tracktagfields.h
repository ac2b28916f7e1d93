#pragma once

#include "base/tracktags.h"
#include "writers/tagroom.h"

#include <cstdint>
#include <vector>

namespace aurevant {

// The track's title, artist and album in the forms the file formats carry them, written when a
// file is created (the loudness tags come later, into their own room).

// Vorbis comments (Ogg Vorbis, Opus, FLAC): TITLE, ARTIST, ALBUM, each only when known.
std::vector<TagField> trackCommentFields(const TrackTags& tags);

// The same three as replacements for the comments a file was created with (rewriteCommentList):
// an unknown one with an empty value, which takes out the old one.
std::vector<TagField> trackCommentReplacements(const TrackTags& tags);

// ID3v2.4 text frames TIT2, TPE1, TALB in UTF-8, each only when known; empty without any.
std::vector<std::uint8_t> id3TrackFrames(const TrackTags& tags);

} // namespace aurevant
