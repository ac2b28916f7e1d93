#pragma once

#include <QMap>
#include <QString>

namespace aurevant {

// What the browser tests share: real recordings made by the program's own writers, and the tags
// of a file as tools that are not TagLib read them.

// Writes `seconds` of a stereo tone to `path` with the writer of `codec` (kCodecMp3 ...).
void makeRecording(const QString& path, int codec, double seconds = 2.0);
// A file of `bytes` bytes of anything, for listing tests.
void makeFile(const QString& path, int bytes);

// The file's tag items with upper-case names (TITLE, ARTIST, ALBUM, TRACKNUMBER, DATE, GENRE,
// COMMENT, COPYRIGHT) as read by metaflac (FLAC), vorbiscomment (Ogg Vorbis), opusinfo (Opus),
// mid3v2 (the ID3v2 tag of MP3) or this file's own RIFF reader (the INFO chunk of WAV).
QMap<QString, QString> tagsByTool(const QString& path);

} // namespace aurevant
