#include "writers/codectable.h"

#include "writers/wavwriter.h"

#include <array>

namespace {

const std::array<CodecInfo, kCodecCount>& codecTable()
{
    static const std::array<CodecInfo, kCodecCount> table{{
        {QStringLiteral("MPEG Layer3"), QStringLiteral("mp3"), QStringLiteral("MP3 files (*.mp3)|*.mp3"),
         QStringLiteral("MP3")},
        {QStringLiteral("Ogg Vorbis"), QStringLiteral("ogg"), QStringLiteral("OGG Vorbis files (*.ogg)|*.ogg"),
         QStringLiteral("OGG")},
        {QStringLiteral("WAV"), QStringLiteral("wav"), QStringLiteral("WAV files (*.wav)|*.wav"),
         QStringLiteral("WAV")},
        {QStringLiteral("FLAC"), QStringLiteral("flac"), QStringLiteral("FLAC Audio files (*.flac)|*.flac"),
         QStringLiteral("FLAC")},
    }};
    return table;
}

} // namespace

int validCodecIndex(int codec)
{
    return codec >= 0 && codec < kCodecCount ? codec : kCodecMp3;
}

const CodecInfo& codecInfo(int codec)
{
    return codecTable()[static_cast<std::size_t>(validCodecIndex(codec))];
}

std::unique_ptr<TAudioWriter> createWriter(int codec, const QString& fileName, const WriterContext& context)
{
    switch (validCodecIndex(codec)) {
    case kCodecWav:
        return std::make_unique<TWAVWriter>(fileName, context);
    default:
        throw EMakerError(QStringLiteral("No encoder for %1 files").arg(codecInfo(codec).formatLabel));
    }
}
