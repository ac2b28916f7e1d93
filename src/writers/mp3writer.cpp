#include "writers/mp3writer.h"

#include "writers/codectable.h"

#include <algorithm>
#include <bit>

namespace {

// LAME's documented worst case for one encode call: 1.25 bytes per frame plus 7200.
constexpr int kLameSlackBytes = 7200;
constexpr int kOutputBytesPerSecondOfRate = 16;
constexpr int kQuality = 5;

} // namespace

static_assert(std::endian::native == std::endian::little, "PCM blocks are little-endian 16-bit samples");

TMP3writer::TMP3writer(const QString& fileName, const WriterContext& context)
    : TAudioWriter(fileName), m_lame(lame_init()), m_channels(context.format.channels),
      m_blockAlign(context.format.blockAlign)
{
    const WaveFormat& format = context.format;
    const int rate = static_cast<int>(format.samplesPerSec);
    if (!m_lame)
        throw EMakerError(QStringLiteral("Can not initialize MP3 encoder"));

    lame_global_flags* lame = m_lame.get();
    lame_set_num_channels(lame, m_channels);
    lame_set_in_samplerate(lame, rate);
    // Keeping the rate makes LAME choose MPEG-1 from 32000 Hz and MPEG-2 (2.5) below, and
    // refuse a rate MPEG audio does not have instead of resampling it.
    lame_set_out_samplerate(lame, rate);
    lame_set_mode(lame, m_channels == 1 ? MONO : DUAL_CHANNEL);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, mp3kbit(context.mp3bitrate, format.samplesPerSec));
    lame_set_original(lame, 1);
    lame_set_error_protection(lame, 0);
    lame_set_emphasis(lame, 0);
    lame_set_strict_ISO(lame, 0);
    lame_set_disable_reservoir(lame, 0);
    lame_set_quality(lame, kQuality);
    lame_set_bWriteVbrTag(lame, 0);
    lame_set_write_id3tag_automatic(lame, 0);
    if (m_channels < 1 || m_channels > 2 || m_blockAlign != 2 * m_channels || lame_init_params(lame) < 0)
        throw EMakerError(QStringLiteral("MP3 encoding parameters incompatible with this samplerate: %1Hz").arg(rate));

    m_output.resize(std::max<std::size_t>(std::size_t{kOutputBytesPerSecondOfRate} * format.samplesPerSec,
                                          2 * kLameSlackBytes));
    m_maxFramesPerCall = static_cast<int>((m_output.size() - kLameSlackBytes) * 4 / 5);

    if (const int error = m_file.create(fileName))
        throw EMakerError(QStringLiteral("Can not create output file: %1 (%2)").arg(fileName, systemReason(error)));
}

TMP3writer::~TMP3writer()
{
    // After a failed write the file ends on its last whole frames; nothing follows a gap.
    if (m_writeFailed)
        return;
    const int flushed = lame_encode_flush(m_lame.get(), m_output.data(), static_cast<int>(m_output.size()));
    if (flushed > 0) {
        // A full disk loses the last frames; what is in the file stays playable.
        const int error = m_file.write(m_output.data(), static_cast<std::size_t>(flushed));
        static_cast<void>(error);
    }
}

int TMP3writer::Write(const void* data, int byteCount)
{
    if (m_writeFailed)
        return 0;
    // LAME only reads the samples; its interface just lacks the const.
    auto* samples = const_cast<short*>(static_cast<const short*>(data));
    int frames = byteCount > 0 ? byteCount / m_blockAlign : 0;
    int written = 0;
    while (frames > 0) {
        const int frameCount = std::min(frames, m_maxFramesPerCall);
        const int encoded =
            m_channels == 1
                ? lame_encode_buffer(m_lame.get(), samples, samples, frameCount, m_output.data(),
                                     static_cast<int>(m_output.size()))
                : lame_encode_buffer_interleaved(m_lame.get(), samples, frameCount, m_output.data(),
                                                 static_cast<int>(m_output.size()));
        if (encoded < 0)
            throw EMakerError(QStringLiteral("MP3 encoding error %1").arg(encoded));
        if (encoded > 0) {
            if (const int error = m_file.write(m_output.data(), static_cast<std::size_t>(encoded))) {
                m_writeFailed = true;
                throw EMakerError(QStringLiteral("Data write error! %1").arg(systemReason(error)));
            }
            written += encoded;
        }
        samples += frameCount * m_channels;
        frames -= frameCount;
    }
    return written;
}
