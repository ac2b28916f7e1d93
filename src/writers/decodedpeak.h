#pragma once

#include "base/chandle.h"

#include <mpg123.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <array>
#include <cstddef>
#include <vector>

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
// sweep at -3 dBFS peaks about 1 dB higher, of loud noise several dB). The peak tag promises a
// player how far it may raise the audio, so the writers measure the true peak of what a player
// decodes, between the samples too: they hand these decoders their output as they write it. A
// decoder that cannot start, or meets a stream it cannot read, stops measuring; peak() is then
// what it had seen, and the writer still has the encoder's input.

// The true peak of decoded floating-point audio, which may go beyond full scale: the highest level
// between the samples as well as at them. Loudness meters interpolate four times over with a short
// filter, which reads high tones and noise up to a few tenths of a decibel low; here seven points
// between two samples come from a windowed sinc flat to 0.01 dB up to 0.45 of the rate, and a
// parabola through the highest of them and its neighbours finds the summit between them. Only the
// stretches loud enough to raise the peak found so far are interpolated. Buffers are allocated
// once, at construction.
class DecodedTruePeak {
public:
    explicit DecodedTruePeak(int channels);

    // Interleaved frames.
    void add(const float* samples, std::size_t frameCount);
    // One array per channel.
    void add(float* const* channels, std::size_t frameCount);
    // Full scale is 1.0.
    double peak() const { return m_peak; }

private:
    static constexpr int kFactor = 8;
    static constexpr int kTapsPerPhase = 40;
    // Where in a window the sample before the interpolated points sits.
    static constexpr int kLeftNeighbour = kTapsPerPhase / 2 - 1;
    // How much higher than both neighbouring samples a level between them is taken to reach at
    // most (6 dB), as TruePeakMeter does.
    static constexpr float kMaxOvershoot = 2.0f;
    static constexpr std::size_t kPieceFrames = 1024;

    // Measures the piece at m_history[c][kTapsPerPhase...] of each channel.
    void measurePiece(std::size_t frameCount);
    // The summit near the highest of the points between two samples, the samples at either end.
    static float summit(const std::array<float, kFactor + 1>& levels);

    int m_channels;
    // Per window sample, the taps of the seven points between two samples (and one unused), so
    // that the points are computed side by side.
    std::array<std::array<float, kFactor>, kTapsPerPhase> m_taps{};
    // Per channel: the last kTapsPerPhase samples of the previous piece, then the current piece.
    std::vector<std::vector<float>> m_history;
    float m_peak = 0.0f;
};

// MP3, fed the bytes LAME hands out, decoded by libmpg123 to floating point, so that an overshoot
// beyond full scale is measured instead of clipped.
class Mp3DecodedPeak {
public:
    explicit Mp3DecodedPeak(int channels);
    Mp3DecodedPeak(const Mp3DecodedPeak&) = delete;
    Mp3DecodedPeak& operator=(const Mp3DecodedPeak&) = delete;

    void add(const unsigned char* bytes, std::size_t count);
    double peak() const { return m_truePeak.peak(); }

private:
    void takeDecodedFrames();

    CHandle<mpg123_handle, mpg123_delete> m_decoder;
    int m_encoding = 0;
    int m_channels;
    DecodedTruePeak m_truePeak;
};

// Ogg Vorbis, fed the encoder's packets (the three headers first), decoded by libvorbis.
class VorbisDecodedPeak {
public:
    explicit VorbisDecodedPeak(int channels);
    VorbisDecodedPeak(const VorbisDecodedPeak&) = delete;
    VorbisDecodedPeak& operator=(const VorbisDecodedPeak&) = delete;

    void add(ogg_packet& packet);
    double peak() const { return m_truePeak.peak(); }

private:
    bool startDecoding();

    // Declared in set-up order, so that they are cleared in the reverse order.
    VorbisStruct<vorbis_info, vorbis_info_clear> m_info;
    VorbisStruct<vorbis_comment, vorbis_comment_clear> m_comment;
    VorbisStruct<vorbis_dsp_state, vorbis_dsp_clear> m_dsp;
    VorbisStruct<vorbis_block, vorbis_block_clear> m_block;
    int m_headersSeen = 0;
    bool m_failed = false;
    int m_channels;
    DecodedTruePeak m_truePeak;
};

} // namespace aurevant
