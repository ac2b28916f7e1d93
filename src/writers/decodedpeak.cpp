/*
 * Measures the largest absolute sample, with full scale at 1.0, that encoded audio decodes to.
 * Both classes take compressed data through add(), decode what it completes and raise a running
 * peak. The MP3 side drains all ready frames after each feed; the Vorbis side spends its first
 * three packets on setting up the decoder. No failure is reported to the caller: the MP3 decoder
 * is dropped or the Vorbis flag set, and later calls return early.
 */
#include "writers/decodedpeak.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace aurevant {

namespace {

constexpr int kVorbisHeaders = 3;

float peakOf(const float* samples, std::size_t count, float peak)
{
    for (std::size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

float peakOf(const std::int16_t* samples, std::size_t count, float peak)
{
    // Widened to int first, because 32768, the magnitude of -32768, does not fit 16 bits; that
    // sample gives exactly 1.0.
    int largest = 0;
    for (std::size_t i = 0; i < count; ++i)
        largest = std::max(largest, std::abs(static_cast<int>(samples[i])));
    return std::max(peak, static_cast<float>(largest) / 32768.0f);
}

} // namespace

Mp3DecodedPeak::Mp3DecodedPeak()
{
    int error = MPG123_OK;
    m_decoder.reset(mpg123_new(nullptr, &error));
    if (!m_decoder)
        return;
    // Floating point where the library offers it; it falls back to 16 bits otherwise.
    mpg123_param(m_decoder.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_FORCE_FLOAT, 0.0);
    if (mpg123_open_feed(m_decoder.get()) != MPG123_OK)
        m_decoder.reset();
}

void Mp3DecodedPeak::add(const unsigned char* bytes, std::size_t count)
{
    if (!m_decoder || count == 0)
        return;
    if (mpg123_feed(m_decoder.get(), bytes, count) != MPG123_OK) {
        m_decoder.reset();
        return;
    }
    takeDecodedFrames();
}

void Mp3DecodedPeak::takeDecodedFrames()
{
    for (;;) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int result = mpg123_decode_frame(m_decoder.get(), &frameNumber, &audio, &bytes);
        // This result carries no audio. It precedes the first frame, and without the encoding
        // fetched here m_encoding would stay 0 and the frames would go unmeasured.
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            mpg123_getformat(m_decoder.get(), &rate, &channels, &m_encoding);
            continue;
        }
        if (result != MPG123_OK)
            return; // MPG123_NEED_MORE, or a stream it cannot read: then nothing more is measured
        if (m_encoding == MPG123_ENC_FLOAT_32)
            m_peak = peakOf(reinterpret_cast<const float*>(audio), bytes / sizeof(float), m_peak);
        else if (m_encoding == MPG123_ENC_SIGNED_16)
            m_peak = peakOf(reinterpret_cast<const std::int16_t*>(audio), bytes / sizeof(std::int16_t), m_peak);
    }
}

VorbisDecodedPeak::VorbisDecodedPeak()
{
    vorbis_info_init(m_info.get());
    m_info.setLive();
    vorbis_comment_init(m_comment.get());
    m_comment.setLive();
}

void VorbisDecodedPeak::add(ogg_packet& packet)
{
    if (m_failed)
        return;
    if (m_headersSeen < kVorbisHeaders) {
        // A header counts only once it was accepted; the third one starts the decoder, which needs
        // the complete stream information.
        m_failed = vorbis_synthesis_headerin(m_info.get(), m_comment.get(), &packet) != 0 ||
            (++m_headersSeen == kVorbisHeaders && !startDecoding());
        return;
    }
    if (vorbis_synthesis(m_block.get(), &packet) != 0 || vorbis_synthesis_blockin(m_dsp.get(), m_block.get()) != 0)
        return; // a packet it cannot read decodes to nothing in a player either
    float** channels = nullptr;
    int frames = 0;
    while ((frames = vorbis_synthesis_pcmout(m_dsp.get(), &channels)) > 0) {
        for (int c = 0; c < m_info.get()->channels; ++c)
            m_peak = peakOf(channels[c], static_cast<std::size_t>(frames), m_peak);
        // Marks the frames as consumed; otherwise the next vorbis_synthesis_pcmout would return
        // them again and the loop would not end.
        vorbis_synthesis_read(m_dsp.get(), frames);
    }
}

bool VorbisDecodedPeak::startDecoding()
{
    // If the second init fails, the first struct is already live and still gets cleared.
    if (vorbis_synthesis_init(m_dsp.get(), m_info.get()) != 0)
        return false;
    m_dsp.setLive();
    if (vorbis_block_init(m_dsp.get(), m_block.get()) != 0)
        return false;
    m_block.setLive();
    return true;
}

} // namespace aurevant
