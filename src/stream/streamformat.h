#pragma once

#include <QByteArrayView>
#include <QString>

namespace aurevant {

// The formats a station's bytes are recorded in as sent.
enum class StreamFormat { Unknown, Mp3, Aac, OggVorbis, OggOpus };

// What the Content-Type names: MP3, AAC (ADTS), or Ogg (Vorbis or Opus, told by the first page).
StreamFormat formatFromContentType(QByteArrayView contentType);
// What the first bytes of the audio show, or Unknown when they show nothing yet (too few, junk).
// Ogg is told apart by the packet that opens its first page.
StreamFormat formatFromFirstBytes(QByteArrayView bytes);
// The format to look for: the content type's, unless it names none or the bytes are Ogg. The frame
// splitter confirms it by finding frames that follow each other.
StreamFormat confirmedFormat(StreamFormat fromContentType, StreamFormat fromBytes);

bool isOgg(StreamFormat format);
// The file extension without the dot: mp3, aac, ogg, opus.
QString extensionFor(StreamFormat format);

} // namespace aurevant
