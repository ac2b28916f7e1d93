#pragma once

#include "base/chandle.h"

#include <fftw3.h>

#include <array>
#include <cstdint>
#include <vector>

namespace aurevant {

// The pictures the spectrum display can show, in the order a click steps through them.
enum class VisualMode : std::uint8_t { None, Fft, Fft2, Fft3, Fft4, Fft6, Fft7, Wave, Wave2, Vu, Vu2 };
inline constexpr int kVisualModeCount = 11;

// A stored mode number as a mode: anything out of range is the default picture.
VisualMode visualModeFromIndex(int index);

// The number of bytes of a buffer that one refresh period holds: only those are analysed.
int analysedByteCount(int length, int intervalMs, int rate, int channels);

// Turns 16-bit interleaved PCM into the values a picture is drawn from: 128 spectrum magnitudes,
// 127 waveform points or one level per channel. Owns the FFTW plan and its buffers, made once, so
// that an analysis allocates nothing. One instance per display; user-interface thread.
class SpectrumAnalyzer {
public:
    static constexpr int kResultSize = 256;
    static constexpr int kFftSize = 256;
    // At most this many frames of a buffer are looked at.
    static constexpr int kMaxFrames = 100001;
    using Result = std::array<std::int16_t, kResultSize>;

    SpectrumAnalyzer();
    ~SpectrumAnalyzer();
    SpectrumAnalyzer(const SpectrumAnalyzer&) = delete;
    SpectrumAnalyzer& operator=(const SpectrumAnalyzer&) = delete;

    // Fills `result` for `mode` from `count` bytes of `samples`; the result is zero for vmNone and
    // for an empty buffer or a channel count of 0.
    void analyze(VisualMode mode, const std::int16_t* samples, int count, int channels, Result& result);

    // result[0..127]: the magnitudes of a 256-point transform of the buffer's envelope.
    void spectrum(const std::int16_t* samples, int frames, int channels, Result& result);
    // result[0..126]: the waveform, 128 for silence, averaged down to 127 points.
    void waveform(const std::int16_t* samples, int frames, int channels, Result& result);
    // result[c]: the loudest sample of channel c, 0..128.
    static void levels(const std::int16_t* samples, int frames, int channels, Result& result);

private:
    std::vector<std::int32_t> m_envelope;
    CHandle<fftwf_complex, fftwf_free> m_points;
    CHandle<fftwf_complex, fftwf_free> m_bins;
    CHandle<fftwf_plan_s, fftwf_destroy_plan> m_plan;
};

} // namespace aurevant
