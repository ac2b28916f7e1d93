#pragma once

#include "writers/chapters.h"
#include "writers/outputfile.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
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
// The room kept when the file gets chapters, which the loudness tags share: some 250 chapters
// with titles of 20 characters in ID3, some 300 in Vorbis comments.
inline constexpr int kChapterRoomBytes = 16 * 1024;
inline constexpr int tagRoomBytes(bool chapters)
{
    return chapters ? kChapterRoomBytes : kTagRoomBytes;
}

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

// Chapters as players read them from Vorbis comments (Ogg Vorbis, Opus, FLAC), each start in
// milliseconds: "CHAPTER001" "00:01:02.345", "CHAPTER001NAME" title, ... Empty when there are
// more than three digits can number.
std::vector<TagField> chapterCommentFields(const ChapterList& chapters, std::uint32_t rate);

// An ID3v2 size: four bytes of seven bits each, the highest first.
void putSyncsafe(std::uint8_t* out, std::uint32_t value);

// MP3: an ID3v2.4 tag of exactly `size` bytes, the frames and then padding; empty when they do
// not fit. A file starts with the tag of its track frames and its room; finishing rewrites the
// same bytes with the loudness tags and chapters added.
std::vector<std::uint8_t> id3Tag(std::size_t size, const std::vector<std::uint8_t>& frames);
// TXXX frames for the fields, in UTF-8.
std::vector<std::uint8_t> id3UserTextFrames(const std::vector<TagField>& fields);
// A CHAP frame for each chapter (element ids "chp0", "chp1", ...; start and end in milliseconds,
// each ending where the next begins and the last at `totalFrames`; the title in a TIT2
// subframe), then a top-level, ordered CTOC frame listing them. Empty when there are more than
// the CTOC's 255 entries.
std::vector<std::uint8_t> id3ChapterFrames(const ChapterList& chapters, std::uint32_t rate, std::int64_t totalFrames);

// A Vorbis comment list (vendor, then "NAME=value" comments) at the start of `list`, rewritten
// with the fields in place of any of the same names; a field with an empty value only takes out
// the comments of its name. What follows the list (Vorbis' framing bit,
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

// Writes the track's fields (empty when the file keeps those it was created with), the loudness
// fields and the chapters' comments through `write` (one of the two above). What does not fit
// stays out, the chapters first, then the track's fields. Returns whether the chapters went in.
bool writeCommentsAndChapters(const ChapterList& chapters, std::uint32_t rate, const std::vector<TagField>& track,
    const std::vector<TagField>& loudness, const std::function<int(const std::vector<TagField>&)>& write);

} // namespace aurevant
