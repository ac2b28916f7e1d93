/*
 * Works out which format a station sends, from two sources: the Content-Type header and the first
 * bytes of audio. Each gives Unknown when it cannot tell, and confirmedFormat() weighs one against
 * the other. Within Ogg the answer is provisional, as a content type can name the container
 * without the codec.
 */
#include "stream/streamformat.h"

#include <QByteArray>
#include <QList>

namespace aurevant {

StreamFormat formatFromContentType(QByteArrayView contentType)
{
    // Parameters and case are dropped: "Audio/MPEG; charset=utf-8" is compared as "audio/mpeg".
    const QByteArray type = contentType.toByteArray().split(';').first().trimmed().toLower();
    if (type == "audio/mpeg" || type == "audio/mp3" || type == "audio/x-mpeg" || type == "audio/mpeg3")
        return StreamFormat::Mp3;
    if (type == "audio/aac" || type == "audio/aacp" || type == "audio/x-aac")
        return StreamFormat::Aac;
    if (type == "audio/opus")
        return StreamFormat::OggOpus;
    if (type == "application/ogg" || type == "audio/ogg" || type == "audio/x-ogg" || type == "audio/vorbis")
        return StreamFormat::OggVorbis;
    return StreamFormat::Unknown;
}

StreamFormat formatFromFirstBytes(QByteArrayView bytes)
{
    // Does not check the index, so the size has to be tested before each use.
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 4 && bytes.startsWith("OggS")) {
        if (bytes.size() < 28)
            return StreamFormat::Unknown;
        // An Ogg page header has 27 bytes, the last of them the length of the segment table that
        // follows. With one segment the packet starts at 28, and 36 bytes are needed to compare
        // the eight of "OpusHead".
        const qsizetype body = 27 + byte(26);
        if (bytes.size() < body + 8)
            return StreamFormat::Unknown;
        const QByteArrayView packet = bytes.sliced(body);
        if (packet.startsWith("OpusHead"))
            return StreamFormat::OggOpus;
        if (packet.startsWith("\x01vorbis"))
            return StreamFormat::OggVorbis;
        return StreamFormat::Unknown;
    }
    if (bytes.startsWith("ID3"))
        return StreamFormat::Mp3;
    // Eleven set bits are the frame sync; the two layer bits then tell the formats apart. FF FB
    // has layer bits 1 and is taken as MP3, FF F1 has 0 and the longer ADTS sync and is AAC, FF E0
    // has 0 without it and stays Unknown.
    if (bytes.size() >= 2 && byte(0) == 0xFF && (byte(1) & 0xE0) == 0xE0) {
        const int layer = (byte(1) >> 1) & 3;
        if (layer == 0)
            return (byte(1) & 0xF0) == 0xF0 ? StreamFormat::Aac : StreamFormat::Unknown;
        return StreamFormat::Mp3;
    }
    return StreamFormat::Unknown;
}

// With "audio/aac" and bytes FF FB the result stays Aac; with "audio/mpeg" and an Opus page it is
// OggOpus. When both are Ogg the content type's kind is returned, even if the bytes show the
// other.
StreamFormat confirmedFormat(StreamFormat fromContentType, StreamFormat fromBytes)
{
    // Frame syncs also turn up in the middle of a frame, where a stream joined starts; only
    // Ogg's capture pattern and an ID3 tag say more than the content type.
    if (fromContentType == StreamFormat::Unknown || (isOgg(fromBytes) && !isOgg(fromContentType)))
        return fromBytes;
    return fromContentType;
}

bool isOgg(StreamFormat format)
{
    return format == StreamFormat::OggVorbis || format == StreamFormat::OggOpus;
}

QString extensionFor(StreamFormat format)
{
    switch (format) {
    case StreamFormat::Mp3:
        return QStringLiteral("mp3");
    case StreamFormat::Aac:
        return QStringLiteral("aac");
    case StreamFormat::OggVorbis:
        return QStringLiteral("ogg");
    case StreamFormat::OggOpus:
        return QStringLiteral("opus");
    case StreamFormat::Unknown:
        break;
    }
    return {};
}

} // namespace aurevant
