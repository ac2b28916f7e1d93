/*
 * Decodes an audio file with libsndfile into interleaved 16-bit samples; if it cannot be opened,
 * the default result with opened false is returned.
 */
#include "support/audiofile.h"

#include <QFile>

#include <sndfile.h>

DecodedAudio decodeAudioFile(const QString& path)
{
    DecodedAudio audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return audio;
    audio.opened = true;
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    const sf_count_t read = sf_readf_short(file, audio.samples.data(), info.frames);
    // A short read shrinks samples to the frames really decoded.
    audio.samples.resize(static_cast<std::size_t>(read * info.channels));
    sf_close(file);
    return audio;
}
