#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace aurevant {

// One chapter of a recording file: where it begins, in frames of audio from the file's first
// frame, and its title (may be empty). A file's chapters are kept in the order they begin; the
// first need not begin at frame 0.
struct Chapter {
    std::int64_t startFrame = 0;
    QString title;

    bool operator==(const Chapter&) const = default;
};
using ChapterList = std::vector<Chapter>;

// The cue sheet beside an audio file: the same path with ".cue" in place of its extension.
QString cueSheetPath(const QString& audioPath);

// Writes the chapters as the cue sheet beside `audioPath` in UTF-8: FILE with the audio file's
// name and type, then per chapter a TRACK, its TITLE (left out when empty; a double quote, which
// a sheet cannot hold, becomes "”") and its INDEX 01 at the chapter's start, to the nearest 1/75 s.
// The old sheet is replaced atomically (a new file in the same folder, synced, renamed over it):
// a crash leaves either the old sheet or the new one, never half of one. Returns 0 or the errno.
int saveCueSheet(const QString& audioPath, const ChapterList& chapters, std::uint32_t rate);

// The chapters of the cue sheet at `cuePath` for the audio file it names first, at `rate`: each
// TRACK's INDEX 01 and TITLE, in the order they begin. Reads what saveCueSheet writes and the
// sheets of other programs (other commands, lower case, a byte order mark, Latin-1 text). Empty
// when there is no sheet or it cannot be read.
ChapterList readCueSheet(const QString& cuePath, std::uint32_t rate);

} // namespace aurevant
