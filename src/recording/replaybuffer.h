#pragma once

#include "audio/waveformat.h"
#include "base/chandle.h"

#include <FLAC/stream_encoder.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace aurevant {

// A stretch of what the replay buffer kept: a FLAC stream (its header, then whole frames) of
// which the first `skipFrames` frames of audio come before the stretch asked for.
struct ReplayClip {
    WaveFormat format;
    std::vector<std::uint8_t> flac;
    std::int64_t frames = 0; // of audio, after the skipped ones
    std::int64_t skipFrames = 0;
};

// The last minutes of what the capture delivered, FLAC-encoded in memory so that they cost about
// half of their PCM. Everything is allocated when the length is set, for the worst case (audio
// that does not compress); keeping a block allocates nothing and overwrites the oldest audio.
// The encoded frames go into fixed-size chunks of one pool, a chunk freed by the oldest frames
// being the next one written, so memory the audio never needed is never touched. Used by the
// thread that records.
class ReplayBuffer {
public:
    // Samples per FLAC frame: the unit in which the oldest audio is let go.
    static constexpr int kFramesPerFlacFrame = 4096;

    ReplayBuffer();
    ~ReplayBuffer();
    ReplayBuffer(const ReplayBuffer&) = delete;
    ReplayBuffer& operator=(const ReplayBuffer&) = delete;

    // Keeps the last `seconds` of 16-bit audio in `format` from now on, forgetting what was kept;
    // 0 switches it off and gives the memory back. False when the encoder cannot start.
    bool setLength(int seconds, const WaveFormat& format);
    bool isOn() const { return m_encoder != nullptr; }
    int seconds() const { return m_seconds; }

    // One block of whole frames of the format set.
    void keep(const void* data, int size);
    // The audio frames kept, up to the whole FLAC frames the encoder has handed over.
    std::int64_t keptFrames() const { return m_keptFrames; }
    // The last `frames` frames kept, or all that is kept when that is less.
    ReplayClip clip(std::int64_t frames) const;

    // Bytes allocated for the encoded audio, all of which may never be touched.
    std::size_t reservedBytes() const { return m_chunkCount * m_chunkBytes; }
    // Chunks written to at least once since the length was set.
    int touchedChunks() const { return m_touchedChunks; }
    std::size_t touchedBytes() const { return m_touchedChunks * m_chunkBytes; }

private:
    struct FlacFrame {
        int chunk = 0;
        int offset = 0;
        int bytes = 0;
        int frames = 0;
    };

    static FLAC__StreamEncoderWriteStatus encoded(const FLAC__StreamEncoder* encoder, const FLAC__byte buffer[],
        std::size_t bytes, std::uint32_t samples, std::uint32_t currentFrame, void* user);
    FLAC__StreamEncoderWriteStatus takeEncoded(const FLAC__byte* data, std::size_t bytes, std::uint32_t frames);
    // Room in the chunk written for `bytes` more; false when the frame cannot be kept.
    bool makeRoom(int bytes);
    void dropOldest();
    void release();

    CHandle<FLAC__StreamEncoder, FLAC__stream_encoder_delete> m_encoder;
    WaveFormat m_format;
    int m_seconds = 0;
    std::int64_t m_framesWanted = 0;
    std::vector<FLAC__int32> m_widened; // one piece of input, widened for the encoder
    std::vector<std::uint8_t> m_header; // "fLaC" and the metadata blocks

    std::unique_ptr<std::uint8_t[]> m_pool;
    std::size_t m_chunkBytes = 0;
    std::size_t m_chunkCount = 0;
    std::vector<int> m_freeChunks; // the last freed is taken first
    std::vector<int> m_framesInChunk;
    int m_writeChunk = -1;
    int m_writeOffset = 0;
    int m_touchedChunks = 0;
    int m_nextUntouched = 0;

    std::vector<FlacFrame> m_frames; // a ring, oldest at m_firstFrame
    std::size_t m_firstFrame = 0;
    std::size_t m_frameCount = 0;
    std::int64_t m_keptFrames = 0;
};

} // namespace aurevant
