/*
 * Keeps the latest stretch of audio in memory as FLAC and copies its end out as a clip. keep()
 * feeds PCM to the encoder, which calls back into takeEncoded() with each finished frame; that
 * frame goes into a pool of equal chunks and is listed in m_frames, a ring ordered from oldest to
 * newest. Old frames leave when the rest covers the wanted length, or earlier when the pool or the
 * ring is full. setLength() must succeed before anything is kept. There is no lock, so calls must
 * not overlap.
 */
#include "recording/replaybuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace aurevant {

namespace {

// A frame of 16-bit audio that does not compress: every channel verbatim, the side channel of
// stereo one bit wider, with the frame's header and checksum.
constexpr int kMaxFlacFrameBytes = ReplayBuffer::kFramesPerFlacFrame * 33 / 8 + 64;
// Counted at the largest frame size; frames that compress are smaller, and more of them fit in a
// chunk.
constexpr int kFlacFramesPerChunk = 15;
constexpr int kCompressionLevel = 5;
constexpr double kPoolShareOfPcm = 0.53;

} // namespace

ReplayBuffer::ReplayBuffer() = default;

ReplayBuffer::~ReplayBuffer() = default;

// The encoder calls back into this object, so it goes before the pool and the table its callback
// writes to. A null m_encoder is what makes keep() and clip() do nothing; -1 means that no chunk
// is being filled.
void ReplayBuffer::release()
{
    m_encoder.reset();
    m_seconds = 0;
    m_framesWanted = 0;
    m_widened = {};
    m_header = {};
    m_pool.reset();
    m_chunkBytes = m_chunkCount = 0;
    m_freeChunks = {};
    m_framesInChunk = {};
    m_writeChunk = -1;
    m_writeOffset = 0;
    m_touchedChunks = m_nextUntouched = 0;
    m_frames = {};
    m_firstFrame = m_frameCount = 0;
    m_keptFrames = 0;
}

// Drops all that was kept, even when it then returns false. It takes 16-bit mono or stereo only; 0
// seconds turns the buffer off.
bool ReplayBuffer::setLength(int seconds, const WaveFormat& format)
{
    release();
    if (seconds <= 0 || format.bitsPerSample != 16 || format.channels < 1 || format.channels > 2)
        return false;

    m_encoder.reset(FLAC__stream_encoder_new());
    if (!m_encoder)
        return false;
    FLAC__StreamEncoder* encoder = m_encoder.get();
    FLAC__stream_encoder_set_verify(encoder, false);
    FLAC__stream_encoder_set_compression_level(encoder, kCompressionLevel);
    FLAC__stream_encoder_set_blocksize(encoder, kFramesPerFlacFrame);
    FLAC__stream_encoder_set_channels(encoder, format.channels);
    FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
    FLAC__stream_encoder_set_sample_rate(encoder, format.samplesPerSec);

    m_format = format;
    m_seconds = seconds;
    // Multiplied in 64 bits: 24 hours at 48000 Hz are 4,147,200,000 frames, more than 32 bits
    // hold.
    m_framesWanted = std::int64_t{seconds} * format.samplesPerSec;
    // libFLAC takes every sample as a 32-bit integer, so keep() widens each piece here first.
    m_widened.resize(std::size_t{kFramesPerFlacFrame} * format.channels);
    m_header.reserve(4096);

    // One FLAC frame more than the length, and the one being filled.
    const std::size_t flacFrames =
        static_cast<std::size_t>((m_framesWanted + kFramesPerFlacFrame - 1) / kFramesPerFlacFrame + 2);
    m_chunkBytes = std::size_t{kMaxFlacFrameBytes} * kFlacFramesPerChunk;
    // FLAC packs music and speech to about half; the pool holds that much and no more, so that the
    // memory stays within its bound. Audio that packs worse, such as noise, keeps a shorter stretch.
    const auto pcmBytes = static_cast<double>(m_framesWanted) * format.blockAlign;
    // One minute of 44100 Hz stereo is 10,584,000 bytes of PCM, so the pool gets 5,609,520 bytes,
    // rounded up to whole chunks.
    const auto chunksForHalf = static_cast<std::size_t>(std::ceil(pcmBytes * kPoolShareOfPcm / m_chunkBytes));
    // The smaller of two needs, each with a chunk to spare: room for all frames at their largest
    // (31 frames take 3 chunks, so 4) or the share of the PCM size. At least two, so that a full
    // chunk can keep its audio while the other is filled.
    m_chunkCount = std::max<std::size_t>(
        std::min((flacFrames + kFlacFramesPerChunk - 1) / kFlacFramesPerChunk + 1, chunksForHalf + 1), 2);
    // Not filled in: pages the audio never reaches stay untouched.
    m_pool = std::make_unique_for_overwrite<std::uint8_t[]>(m_chunkBytes * m_chunkCount);
    // A chunk is in this list at most once, so adding one never has to allocate.
    m_freeChunks.reserve(m_chunkCount);
    m_framesInChunk.assign(m_chunkCount, 0);
    m_frames.resize(flacFrames);

    // Comes last because the encoder hands over the stream header through encoded() during this
    // call. With no seek callback, it cannot go back later to change that header.
    if (FLAC__stream_encoder_init_stream(encoder, &ReplayBuffer::encoded, nullptr, nullptr, nullptr, this) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        release();
        return false;
    }
    return true;
}

void ReplayBuffer::keep(const void* data, int size)
{
    if (!m_encoder || size <= 0)
        return;
    const auto* samples = static_cast<const std::int16_t*>(data);
    const int channels = m_format.channels;
    // Whole frames only: at 4 bytes a frame, 4098 bytes give 1024 frames and the last 2 bytes are
    // left out.
    std::int64_t frames = size / m_format.blockAlign;
    while (frames > 0) {
        const int piece = static_cast<int>(std::min<std::int64_t>(frames, kFramesPerFlacFrame));
        const int count = piece * channels;
        for (int i = 0; i < count; ++i)
            m_widened[static_cast<std::size_t>(i)] = samples[i];
        // takeEncoded() runs inside this call whenever a FLAC frame is complete. Samples of an
        // unfinished one wait in the encoder, where clip() cannot see them yet.
        FLAC__stream_encoder_process_interleaved(m_encoder.get(), m_widened.data(), static_cast<std::uint32_t>(piece));
        samples += count;
        frames -= piece;
    }
}

FLAC__StreamEncoderWriteStatus ReplayBuffer::encoded(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
    std::size_t bytes, std::uint32_t samples, std::uint32_t, void* user)
{
    return static_cast<ReplayBuffer*>(user)->takeEncoded(buffer, bytes, samples);
}

// The encoder hands over the stream's header at its start (no samples), then one whole frame a
// call.
FLAC__StreamEncoderWriteStatus ReplayBuffer::takeEncoded(
    const FLAC__byte* data, std::size_t bytes, std::uint32_t frames)
{
    if (frames == 0) {
        m_header.insert(m_header.end(), data, data + bytes);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    const int size = static_cast<int>(bytes);
    // A frame that finds no place is skipped, yet OK is returned: an error status would stop the
    // encoder for good.
    if (bytes > m_chunkBytes || !makeRoom(size))
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    if (m_frameCount == m_frames.size())
        dropOldest();
    std::memcpy(m_pool.get() + static_cast<std::size_t>(m_writeChunk) * m_chunkBytes + m_writeOffset, data, bytes);
    // The slot after the newest, wrapping round: with 10 slots, the oldest in 8 and 3 in use, it
    // is slot 1.
    m_frames[(m_firstFrame + m_frameCount) % m_frames.size()] =
        FlacFrame{m_writeChunk, m_writeOffset, size, static_cast<int>(frames)};
    ++m_frameCount;
    ++m_framesInChunk[static_cast<std::size_t>(m_writeChunk)];
    m_writeOffset += size;
    m_keptFrames += frames;
    // The oldest frame goes only if the others still cover the length. With 10000 wanted and four
    // frames of 4096, one goes (12288 remain) and the next stays, as 8192 would be too few.
    while (m_frameCount > 1 && m_keptFrames - m_frames[m_firstFrame].frames >= m_framesWanted)
        dropOldest();
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

bool ReplayBuffer::makeRoom(int bytes)
{
    if (m_writeChunk >= 0 && static_cast<std::size_t>(m_writeOffset + bytes) <= m_chunkBytes)
        return true;
    // With no chunk marked as being filled, dropOldest() may free this one too. If it holds no
    // frames already, no later drop would return it, so that is done here.
    const int full = std::exchange(m_writeChunk, -1);
    if (full >= 0 && m_framesInChunk[static_cast<std::size_t>(full)] == 0)
        m_freeChunks.push_back(full);
    // A full pool gives up the oldest frames: audio that packs worse than the pool was sized for.
    while (m_freeChunks.empty() && m_nextUntouched == static_cast<int>(m_chunkCount) && m_frameCount > 0)
        dropOldest();
    // Used chunks are taken again before new ones, so the pool touches fresh memory only when it
    // must.
    if (!m_freeChunks.empty()) {
        m_writeChunk = m_freeChunks.back();
        m_freeChunks.pop_back();
    } else if (m_nextUntouched < static_cast<int>(m_chunkCount)) {
        m_writeChunk = m_nextUntouched++;
        ++m_touchedChunks;
    } else {
        return false;
    }
    m_writeOffset = 0;
    return true;
}

// Needs at least one frame. Only the table entry goes; the bytes stay until their chunk is used
// again.
void ReplayBuffer::dropOldest()
{
    const FlacFrame& oldest = m_frames[m_firstFrame];
    m_keptFrames -= oldest.frames;
    // A chunk is free once its last frame has gone, except the one being filled, where more frames
    // will be added.
    if (--m_framesInChunk[static_cast<std::size_t>(oldest.chunk)] == 0 && oldest.chunk != m_writeChunk)
        m_freeChunks.push_back(oldest.chunk);
    m_firstFrame = (m_firstFrame + 1) % m_frames.size();
    --m_frameCount;
}

ReplayClip ReplayBuffer::clip(std::int64_t frames) const
{
    ReplayClip clip;
    clip.format = m_format;
    if (!m_encoder || frames <= 0)
        return clip;
    // The newest FLAC frames that hold at least `frames`.
    std::size_t first = m_frameCount;
    std::int64_t covered = 0;
    std::size_t bytes = m_header.size();
    while (first > 0 && covered < frames) {
        --first;
        const FlacFrame& frame = m_frames[(m_firstFrame + first) % m_frames.size()];
        covered += frame.frames;
        bytes += static_cast<std::size_t>(frame.bytes);
    }
    // Whole FLAC frames rarely match the request. For 10000 frames, three of 4096 cover 12288, so
    // skipFrames is 2288; if only 8192 are kept, the clip has 8192 and skips none.
    clip.frames = std::min(frames, covered);
    clip.skipFrames = covered - clip.frames;
    clip.flac.reserve(bytes);
    // The header goes in front, so that the copy can be decoded as a stream although its audio
    // begins midway.
    clip.flac.assign(m_header.begin(), m_header.end());
    for (std::size_t i = first; i < m_frameCount; ++i) {
        const FlacFrame& frame = m_frames[(m_firstFrame + i) % m_frames.size()];
        const std::uint8_t* start = m_pool.get() + static_cast<std::size_t>(frame.chunk) * m_chunkBytes + frame.offset;
        clip.flac.insert(clip.flac.end(), start, start + frame.bytes);
    }
    return clip;
}

} // namespace aurevant
