#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace aurevant {

// One chapter of a recording as the browser shows it: where it begins and its title (may be empty).
struct FileChapter {
    std::int64_t startMs = 0;
    QString title;

    bool operator==(const FileChapter&) const = default;
};
using FileChapterList = std::vector<FileChapter>;

// The chapters of a recording, in the order they begin: the ID3v2 CHAP frames of MP3, the
// CHAPTERnnn and CHAPTERnnnNAME items of the Vorbis comment of Ogg Vorbis, Opus and FLAC. A file
// that holds none (a WAV file, or a take cut short before its chapters were written) has them
// from the cue sheet beside it, when there is one. Titles are made safe to show
// (see safeTagText). Opens its own file, so calls on different files may run on different threads.
FileChapterList readChapters(const QString& path);

// "HH:MM:SS.mmm" (hours and a fraction of any length, the fraction optional) in milliseconds, or -1.
std::int64_t parseChapterTime(const QString& text);

} // namespace aurevant
