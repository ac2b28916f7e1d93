/*
 * Finds the highest level that encoded audio reaches once it is decoded again. Mp3DecodedPeak and
 * VorbisDecodedPeak turn bytes or packets into float samples and pass them on to a
 * DecodedTruePeak. That class copies them, piece by piece, behind the last samples of the piece
 * before and interpolates between neighbours, so a stream may arrive in chunks of any size. The
 * peak found so far is shared by all channels and only rises; it also decides which stretches are
 * worth interpolating. After a failure the MP3 side drops its decoder and the Vorbis side sets a
 * flag, and later calls to add do nothing.
 */
#include "writers/decodedpeak.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

namespace aurevant {

namespace {

constexpr int kVorbisHeaders = 3;

// The zeroth-order modified Bessel function, for the Kaiser window.
double bessel0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 30; ++k) {
        // Each term of the series is the one before times (x / 2k) squared, which spares the
        // factorials: for x = 2 the terms are 1, 1, 0.25, 0.028. The largest argument used here is
        // kBeta, where 30 terms are ample.
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

} // namespace

DecodedTruePeak::DecodedTruePeak(int channels) : m_channels(std::max(channels, 1))
{
    // A sinc under a Kaiser window over the kTapsPerPhase samples around the points: flat to within
    // 0.01 dB up to 0.45 of the rate. Each point's taps are scaled to a gain of exactly 1 for a
    // steady level.
    constexpr double kBeta = 6.0;
    constexpr double kHalfSpan = kTapsPerPhase / 2.0;
    // Point 0 would be the left sample itself, so the points run from 1 to 7 and are stored at 0
    // to 6; the eighth slot keeps its zeros.
    for (int point = 1; point < kFactor; ++point) {
        const double fraction = static_cast<double>(point) / kFactor;
        std::array<double, kTapsPerPhase> taps{};
        double sum = 0.0;
        for (int i = 0; i < kTapsPerPhase; ++i) {
            // Distance in samples from the tap to the point. For point 4 the fraction is 0.5, so
            // taps 19 and 20 lie at -0.5 and 0.5. The fraction runs from 1/8 to 7/8, so x is never
            // 0 and the division below is defined.
            const double x = static_cast<double>(i - kLeftNeighbour) - fraction;
            const double sinc = std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
            const double ratio = x / kHalfSpan;
            const double window =
                ratio * ratio < 1.0 ? bessel0(kBeta * std::sqrt(1.0 - ratio * ratio)) / bessel0(kBeta) : 0.0;
            taps[static_cast<std::size_t>(i)] = sinc * window;
            sum += taps[static_cast<std::size_t>(i)];
        }
        for (int i = 0; i < kTapsPerPhase; ++i)
            m_taps[static_cast<std::size_t>(i)][static_cast<std::size_t>(point - 1)] =
                static_cast<float>(taps[static_cast<std::size_t>(i)] / sum);
    }
    // The zeros make the first samples of a stream interpolate against silence before it.
    m_history.assign(static_cast<std::size_t>(m_channels), std::vector<float>(kTapsPerPhase + kPieceFrames, 0.0f));
}

// Splits the input into pieces that fit the history buffer: 2500 frames are measured as 1024, 1024
// and 452. Sample i of channel c lies at i * channels + c within a piece.
void DecodedTruePeak::add(const float* samples, std::size_t frameCount)
{
    const auto channels = static_cast<std::size_t>(m_channels);
    for (std::size_t done = 0; done < frameCount; done += kPieceFrames) {
        const std::size_t count = std::min(kPieceFrames, frameCount - done);
        for (std::size_t c = 0; c < channels; ++c) {
            float* piece = m_history[c].data() + kTapsPerPhase;
            const float* in = samples + done * channels + c;
            for (std::size_t i = 0; i < count; ++i)
                piece[i] = in[i * channels];
        }
        measurePiece(count);
    }
}

void DecodedTruePeak::add(float* const* channels, std::size_t frameCount)
{
    for (std::size_t done = 0; done < frameCount; done += kPieceFrames) {
        const std::size_t count = std::min(kPieceFrames, frameCount - done);
        for (std::size_t c = 0; c < m_history.size(); ++c)
            std::copy_n(channels[c] + done, count, m_history[c].data() + kTapsPerPhase);
        measurePiece(count);
    }
}

// Expects the new samples already in place behind the kept ones. The first pass raises the peak to
// the highest sample of all channels, so that the second pass starts with the highest threshold
// and can skip more pairs.
void DecodedTruePeak::measurePiece(std::size_t frameCount)
{
    for (std::vector<float>& history : m_history) {
        const float* piece = history.data() + kTapsPerPhase;
        for (std::size_t i = 0; i < frameCount; ++i)
            m_peak = std::max(m_peak, std::fabs(piece[i]));
    }
    for (std::vector<float>& history : m_history) {
        // Over the pieces each pair of neighbouring samples is the middle of one window, looked at
        // kTapsPerPhase / 2 samples after it arrived.
        for (std::size_t n = 0; n < frameCount; ++n) {
            // The window covers history[n + 1] to history[n + 40], so its newest sample is
            // piece[n] and the pair in its middle is n + 20 and n + 21. The kept samples in front
            // of the piece supply the rest.
            const float* window = history.data() + n + 1;
            // With a peak of 0.8, a pair with both samples at or below 0.4 is skipped. Worked out
            // again for each pair because the peak may have risen.
            const float quiet = m_peak / kMaxOvershoot;
            if (std::max(std::fabs(window[kLeftNeighbour]), std::fabs(window[kLeftNeighbour + 1])) <= quiet)
                continue;
            // The points side by side in one vector (GCC's vector type: the plain loop is not
            // vectorised at -O2), each summed in the same order as one at a time.
            using Points = float __attribute__((vector_size(kFactor * sizeof(float))));
            Points sums{};
            for (std::size_t i = 0; i < kTapsPerPhase; ++i) {
                Points taps;
                // Copied rather than read through a Points pointer, since the float array need not
                // have the alignment the vector type demands.
                std::memcpy(&taps, m_taps[i].data(), sizeof taps);
                sums += taps * window[i];
            }
            std::array<float, kFactor> points{};
            std::memcpy(points.data(), &sums, sizeof sums);
            float highest = 0.0f;
            for (std::size_t p = 0; p + 1 < kFactor; ++p)
                highest = std::max(highest, std::fabs(points[p]));
            if (highest <= m_peak)
                continue;
            // Nine levels an eighth of a sample apart, with the real samples at both ends; the
            // even spacing is what the parabola in summit relies on.
            std::array<float, kFactor + 1> levels{};
            levels[0] = window[kLeftNeighbour];
            std::copy_n(points.begin(), kFactor - 1, levels.begin() + 1);
            levels[kFactor] = window[kLeftNeighbour + 1];
            m_peak = std::max(m_peak, summit(levels));
        }
        const auto end = history.begin() + static_cast<std::ptrdiff_t>(frameCount);
        // Keeps the newest kTapsPerPhase samples for the next piece. After a piece shorter than
        // that the two ranges overlap, which std::copy allows because it moves towards the front.
        std::copy(end, end + kTapsPerPhase, history.begin());
    }
}

float DecodedTruePeak::summit(const std::array<float, kFactor + 1>& levels)
{
    std::size_t top = 0;
    for (std::size_t i = 1; i < levels.size(); ++i) {
        if (std::fabs(levels[i]) > std::fabs(levels[top]))
            top = i;
    }
    const float highest = std::fabs(levels[top]);
    if (top == 0 || top == kFactor)
        return highest; // a sample; the summit beside it is another pair's
    // Levels of the summit's sign, so that a trough is a summit too.
    const float sign = levels[top] < 0.0f ? -1.0f : 1.0f;
    const float before = sign * levels[top - 1];
    const float after = sign * levels[top + 1];
    const float curvature = before - 2.0f * highest + after;
    // The top level is at least as high as its neighbours, so this catches three equal levels,
    // which would otherwise divide by 0.
    if (curvature >= 0.0f)
        return highest;
    // The vertex of the parabola, in steps between points. Levels 0.8, 1.0 and 0.9 give a
    // curvature of -0.3, an offset of 0.17 towards the higher neighbour and a summit of 1.004.
    const float offset = 0.5f * (before - after) / curvature;
    return std::max(highest, highest - 0.25f * (before - after) * offset);
}

Mp3DecodedPeak::Mp3DecodedPeak(int channels) : m_channels(channels), m_truePeak(channels)
{
    int error = MPG123_OK;
    // A null decoder marks a measurement that has stopped; add tests for it.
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

// Takes frames until the decoder wants more input. The format is announced before the first audio,
// so m_encoding is set by the time samples are read.
void Mp3DecodedPeak::takeDecodedFrames()
{
    for (;;) {
        off_t frameNumber = 0;
        unsigned char* audio = nullptr;
        std::size_t bytes = 0;
        const int result = mpg123_decode_frame(m_decoder.get(), &frameNumber, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            mpg123_getformat(m_decoder.get(), &rate, &channels, &m_encoding);
            // The samples are split into frames by m_channels, so another channel count would mix
            // the channels up. The reset frees the decoder, so the loop must end here.
            if (channels != m_channels || (m_encoding != MPG123_ENC_FLOAT_32 && m_encoding != MPG123_ENC_SIGNED_16)) {
                m_decoder.reset();
                return;
            }
            continue;
        }
        if (result != MPG123_OK)
            return; // MPG123_NEED_MORE, or a stream it cannot read: then nothing more is measured
        const auto channels = static_cast<std::size_t>(m_channels);
        if (m_encoding == MPG123_ENC_FLOAT_32) {
            m_truePeak.add(reinterpret_cast<const float*>(audio), bytes / sizeof(float) / channels);
        } else {
            // 16 bits, a build without floating point: as floats, in pieces on the stack.
            const auto* in = reinterpret_cast<const std::int16_t*>(audio);
            const std::size_t values = bytes / sizeof(std::int16_t);
            constexpr std::size_t kPieceValues = 1152;
            float piece[kPieceValues];
            for (std::size_t done = 0; done < values; done += kPieceValues) {
                // Rounded down to whole frames. A stereo MP3 frame of 2304 values goes in two
                // pieces of 1152 values, 576 frames each.
                const std::size_t count = std::min(kPieceValues, values - done) / channels * channels;
                for (std::size_t i = 0; i < count; ++i)
                    piece[i] = static_cast<float>(in[done + i]) / 32768.0f;
                m_truePeak.add(piece, count / channels);
            }
        }
    }
}

VorbisDecodedPeak::VorbisDecodedPeak(int channels) : m_channels(channels), m_truePeak(channels)
{
    // The info and comment structs can be set up at once; the decoder state needs the headers
    // first and waits for startDecoding.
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
        // The third accepted header starts the decoder. A rejected header or a failed start sets
        // m_failed for good, so the audio path below is not entered with the decoder state unset.
        m_failed = vorbis_synthesis_headerin(m_info.get(), m_comment.get(), &packet) != 0 ||
            (++m_headersSeen == kVorbisHeaders && !startDecoding());
        return;
    }
    if (vorbis_synthesis(m_block.get(), &packet) != 0 || vorbis_synthesis_blockin(m_dsp.get(), m_block.get()) != 0)
        return; // a packet it cannot read decodes to nothing in a player either
    float** channels = nullptr;
    int frames = 0;
    // The samples must be marked as read, or the next call would return the same ones again. The
    // first audio packet yields none, because Vorbis overlaps each block with the one before.
    while ((frames = vorbis_synthesis_pcmout(m_dsp.get(), &channels)) > 0) {
        m_truePeak.add(channels, static_cast<std::size_t>(frames));
        vorbis_synthesis_read(m_dsp.get(), frames);
    }
}

// The channel counts must agree because m_truePeak reads one array for each channel it was built
// with. The block is set up from the decoder state, so the state comes first, and each struct is
// marked live right after its own init so that a later failure still releases it.
bool VorbisDecodedPeak::startDecoding()
{
    if (m_info.get()->channels != m_channels)
        return false;
    if (vorbis_synthesis_init(m_dsp.get(), m_info.get()) != 0)
        return false;
    m_dsp.setLive();
    if (vorbis_block_init(m_dsp.get(), m_block.get()) != 0)
        return false;
    m_block.setLive();
    return true;
}

} // namespace aurevant
