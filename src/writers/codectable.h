#pragma once

#include "writers/audiowriter.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace aurevant {

// The five output formats, indexed by the codec index of the settings.
struct CodecInfo {
    QString listName; // as the settings window lists it
    QString extension; // without the dot
    QString filter; // save-dialog filter, "description|pattern"
    QString formatLabel; // "Output Format" field of the main window
};

inline constexpr int kCodecMp3 = 0;
inline constexpr int kCodecOgg = 1;
inline constexpr int kCodecWav = 2;
inline constexpr int kCodecFlac = 3;
inline constexpr int kCodecOpus = 4;
inline constexpr int kCodecCount = 5;

// A codec index outside the table reads as MP3.
int validCodecIndex(int codec);
const CodecInfo& codecInfo(int codec);
// The file the codec's writer writes when asked for `path`: the Ogg Vorbis, FLAC and Opus writers
// put their own extension in place of the one given.
QString writtenFileName(int codec, const QString& path);

// The MP3 bitrate in kbit/s of the settings' bitrate index (0 highest to 10 lowest) at a
// recording rate: MPEG-1 bitrates from 32000 Hz, MPEG-2 bitrates at 16000 and 22050 Hz, two
// steps lower at 8000 and 11025 Hz, and 128 at any other rate. Indexes outside 0..10 are clamped.
int mp3Kbps(int mp3BitrateIndex, std::uint32_t sampleRate);

// The Opus bitrates the settings offer, in kbit/s.
inline constexpr int kMinOpusKbps = 32;
inline constexpr int kMaxOpusKbps = 256;

// The "Current Bitrate" text of the main window for a codec: the kbit/s of MP3 and Opus, "High"
// (in the user's language) for WAV.
QString bitrateLabel(int codec, int mp3BitrateIndex, int opusKbps, std::uint32_t sampleRate);

// Creates the writer of the codec for the file. Raises WriterError when it cannot.
std::unique_ptr<AudioWriter> createWriter(int codec, const QString& fileName, const WriterContext& context);

} // namespace aurevant
