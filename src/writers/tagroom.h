#pragma once

#include "writers/outputfile.h"

#include <QByteArray>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace aurevant {

// Loudness tags written into a finished file without moving a byte of its audio: a writer keeps a
// fixed room for tags at the start of the file when it creates it, and on finishing rewrites only
// that room, in place. The file never grows or shifts, so finishing stays one small write even
// for a recording of many hours, on a full disk, and a crash at any moment leaves a valid file.

// The room kept for the tags, in bytes.
inline constexpr int kTagRoomBytes = 1024;

// ReplayGain 2.0 track values: the gain to -18 LUFS and the true peak (full scale 1.0).
struct ReplayGain {
    double trackGainDb = 0.0;
    double trackPeak = 0.0;
};

// The tag fields for ReplayGain values, as name and text: "REPLAYGAIN_TRACK_GAIN" "-4.52 dB", ...
using TagField = std::pair<QByteArray, QByteArray>;
std::vector<TagField> replayGainFields(const ReplayGain& gain);
// Ogg Opus carries no ReplayGain tags and no peak (RFC 7845, 5.2.1), only "R128_TRACK_GAIN": the
// gain to -23 LUFS in 1/256 dB as a whole number, applied on top of the header's output gain.
std::vector<TagField> opusGainFields(const ReplayGain& gain);

// An ID3v2 size: four bytes of seven bits each, the highest first.
void putSyncsafe(std::uint8_t* out, std::uint32_t value);

// MP3: an ID3v2.4 tag of kTagRoomBytes holding only padding, to start the file with.
std::vector<std::uint8_t> emptyId3Tag();
// The same room filled with TXXX frames for the fields; empty when they do not fit.
std::vector<std::uint8_t> id3TagWith(const std::vector<TagField>& fields);

// A Vorbis comment list (vendor, then "NAME=value" comments) at the start of `list`, rewritten
// with the fields in place of any of the same names. What follows the list (Vorbis' framing bit,
// when `framingBit`) follows it still; the rest of the bytes become zero padding. Returns the
// bytes the new list takes, or 0, with `list` unchanged, when the list cannot be read or the new
// one does not fit.
std::size_t rewriteCommentList(std::span<std::uint8_t> list, bool framingBit, const std::vector<TagField>& fields);

// Ogg Vorbis and Ogg Opus: rewrites the comment header, the first packet of the second page, in
// place. `magic` is the packet's signature ("\x03vorbis", "OpusTags"). Returns 0 or the errno;
// EINVAL when the file does not look as the writer left it or the fields do not fit.
int writeOggComments(OutputFile& file, const QByteArray& magic, bool framingBit, const std::vector<TagField>& fields);

// FLAC: turns the VORBIS_COMMENT block and the PADDING block after it into a comment block with
// the fields and a smaller padding block. Returns 0 or the errno; EINVAL as above.
int writeFlacComments(OutputFile& file, const std::vector<TagField>& fields);

} // namespace aurevant
