/*
 * Answers questions about an output format from its codec index: the texts and extension to show,
 * the bitrate label, the name the file ends up with, and the writer object itself. Functions that
 * take a codec index pass it through validCodecIndex before they use it, so an index out of range
 * acts as MP3 in each of them alike. The MP3 bitrate comes from two fixed tables, chosen by the
 * sample rate.
 */
#include "writers/codectable.h"

#include "writers/flacwriter.h"
#include "writers/outputfile.h"
#include "writers/mp3writer.h"
#include "writers/oggwriter.h"
#include "writers/opuswriter.h"
#include "writers/wavwriter.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace aurevant {

namespace {

const std::array<CodecInfo, kCodecCount>& codecTable()
{
    // The rows must stand in the order of the kCodec constants, since codecInfo uses the index as
    // the row number. Built on the first call and kept, so the references codecInfo returns stay
    // valid.
    static const std::array<CodecInfo, kCodecCount> table{{
        {QStringLiteral("MP3"), QStringLiteral("mp3"), QStringLiteral("MP3 files (*.mp3)|*.mp3"),
            QStringLiteral("MP3")},
        {QStringLiteral("Ogg Vorbis"), QStringLiteral("ogg"), QStringLiteral("OGG Vorbis files (*.ogg)|*.ogg"),
            QStringLiteral("OGG")},
        {QStringLiteral("WAV"), QStringLiteral("wav"), QStringLiteral("WAV files (*.wav)|*.wav"),
            QStringLiteral("WAV")},
        {QStringLiteral("FLAC"), QStringLiteral("flac"), QStringLiteral("FLAC Audio files (*.flac)|*.flac"),
            QStringLiteral("FLAC")},
        {QStringLiteral("Opus"), QStringLiteral("opus"), QStringLiteral("Opus files (*.opus)|*.opus"),
            QStringLiteral("OPUS")},
    }};
    return table;
}

constexpr std::array<int, 14> kMpeg1Kbit{320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32};
constexpr std::array<int, 14> kMpeg2Kbit{160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8};
// Stops short of the tables' last entry so that the shifted lookup at the lowest sample rates
// stays inside them.
constexpr int kLowestMp3Index = 10;

} // namespace

int validCodecIndex(int codec)
{
    return codec >= 0 && codec < kCodecCount ? codec : kCodecMp3;
}

const CodecInfo& codecInfo(int codec)
{
    return codecTable()[static_cast<std::size_t>(validCodecIndex(codec))];
}

int mp3Kbps(int mp3BitrateIndex, std::uint32_t sampleRate)
{
    // Clamped while still an int, because a negative index cast to size_t would become huge.
    const auto index = static_cast<std::size_t>(std::clamp(mp3BitrateIndex, 0, kLowestMp3Index));
    switch (sampleRate) {
    case 32000:
    case 44100:
    case 48000:
        return kMpeg1Kbit[index];
    case 16000:
    case 22050:
        return kMpeg2Kbit[index];
    case 8000:
    case 11025:
        // Index 0 gives 128 here, and the clamped maximum of 10 reads entry 12, which is 16.
        return kMpeg2Kbit[index + 2];
    default:
        return 128;
    }
}

QString bitrateLabel(int codec, int mp3BitrateIndex, int opusKbps, std::uint32_t sampleRate)
{
    switch (validCodecIndex(codec)) {
    case kCodecMp3:
        return QString::number(mp3Kbps(mp3BitrateIndex, sampleRate)) + QLatin1Char('K');
    case kCodecOpus:
        return QString::number(std::clamp(opusKbps, kMinOpusKbps, kMaxOpusKbps)) + QLatin1Char('K');
    case kCodecWav:
        return QCoreApplication::translate("aurevant::CodecTable", "High");
    // Ogg Vorbis and FLAC end up here.
    default:
        return QStringLiteral("VBR");
    }
}

QString writtenFileName(int codec, const QString& path)
{
    switch (validCodecIndex(codec)) {
    case kCodecOgg:
    case kCodecFlac:
    case kCodecOpus:
        return withExtension(path, codecInfo(codec).extension);
    default:
        return path;
    }
}

std::unique_ptr<AudioWriter> createWriter(int codec, const QString& fileName, const WriterContext& context)
{
    switch (validCodecIndex(codec)) {
    case kCodecMp3:
        return std::make_unique<Mp3Writer>(fileName, context);
    case kCodecOgg:
        return std::make_unique<OggWriter>(fileName, context);
    case kCodecFlac:
        return std::make_unique<FlacWriter>(fileName, context);
    case kCodecOpus:
        return std::make_unique<OpusWriter>(fileName, context);
    // Just WAV is left for this branch; an index out of range has already become MP3.
    default:
        return std::make_unique<WavWriter>(fileName, context);
    }
}

} // namespace aurevant
