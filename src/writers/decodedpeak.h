#pragma once

#include "base/chandle.h"

#include <mpg123.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstddef>

namespace aurevant {

// A libvorbis or libogg struct that is set up by an *_init call and must be released by its
// *_clear call, once, and only when the set-up succeeded.
template <typename T, auto ClearFunction> class VorbisStruct {
public:
    VorbisStruct() = default;
    ~VorbisStruct()
    {
        if (m_live)
            ClearFunction(&m_value);
    }
    VorbisStruct(const VorbisStruct&) = delete;
    VorbisStruct& operator=(const VorbisStruct&) = delete;

    T* get() { return &m_value; }
    // Called after the struct's init call succeeded.
    void setLive() { m_live = true; }

private:
    T m_value{};
    bool m_live = false;
};

// A lossy encoder's output can peak higher than the audio it was given (a decoded MP3 of a
// sweep at -3 dBFS peaks about 1 dB higher). The peak tag promises a player how far it may raise
// the audio, so the writers measure the peak of what a player decodes: they hand these decoders
// their output as they write it. A decoder that cannot start, or meets a stream it cannot read,
// stops measuring; peak() is then what it had seen, and the writer still has the encoder's input.

// MP3, fed the bytes LAME hands out, decoded by libmpg123 to floating point, so that an overshoot
// beyond full scale is measured instead of clipped.
class Mp3DecodedPeak {
public:
    Mp3DecodedPeak();
    Mp3DecodedPeak(const Mp3DecodedPeak&) = delete;
    Mp3DecodedPeak& operator=(const Mp3DecodedPeak&) = delete;

    void add(const unsigned char* bytes, std::size_t count);
    float peak() const { return m_peak; }

private:
    void takeDecodedFrames();

    CHandle<mpg123_handle, mpg123_delete> m_decoder;
    int m_encoding = 0;
    float m_peak = 0.0f;
};

// Ogg Vorbis, fed the encoder's packets (the three headers first), decoded by libvorbis.
class VorbisDecodedPeak {
public:
    VorbisDecodedPeak();
    VorbisDecodedPeak(const VorbisDecodedPeak&) = delete;
    VorbisDecodedPeak& operator=(const VorbisDecodedPeak&) = delete;

    void add(ogg_packet& packet);
    float peak() const { return m_peak; }

private:
    bool startDecoding();

    // Declared in set-up order, so that they are cleared in the reverse order.
    VorbisStruct<vorbis_info, vorbis_info_clear> m_info;
    VorbisStruct<vorbis_comment, vorbis_comment_clear> m_comment;
    VorbisStruct<vorbis_dsp_state, vorbis_dsp_clear> m_dsp;
    VorbisStruct<vorbis_block, vorbis_block_clear> m_block;
    int m_headersSeen = 0;
    bool m_failed = false;
    float m_peak = 0.0f;
};

} // namespace aurevant
