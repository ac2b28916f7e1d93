#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace aurevant {

// Splits an ICY stream body into its audio and its metadata blocks: after every `metaInterval`
// bytes of audio comes one length byte, then 16 times that many bytes of metadata (4080 at most).
// Without an interval everything is audio. Used on the thread that reads the stream.
class IcyDemux {
public:
    using AudioSink = std::function<void(const char* data, std::size_t size)>;
    // A metadata block, given with the count of audio bytes that came before it.
    using MetadataSink = std::function<void(QByteArrayView block, std::uint64_t audioOffset)>;

    IcyDemux(std::size_t metaInterval, AudioSink audio, MetadataSink metadata);

    void feed(const char* data, std::size_t size);
    std::uint64_t audioBytes() const { return m_audioBytes; }

private:
    enum class State { Audio, Length, Metadata };

    std::size_t m_metaInterval;
    AudioSink m_audio;
    MetadataSink m_metadata;
    State m_state = State::Audio;
    std::size_t m_left;
    std::size_t m_blockLength = 0;
    char m_block[255 * 16] = {};
    std::uint64_t m_audioBytes = 0;
};

} // namespace aurevant
