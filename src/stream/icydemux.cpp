/*
 * Runs a stream through the cycle of audio, length byte and metadata, keeping its state between
 * calls so that a piece may end anywhere. m_left counts what remains of the current audio run or
 * metadata block, and m_audioBytes gives each block its place in the audio.
 */
#include "stream/icydemux.h"

#include <algorithm>
#include <cstring>

namespace aurevant {

IcyDemux::IcyDemux(std::size_t metaInterval, AudioSink audio, MetadataSink metadata)
    : m_metaInterval(metaInterval), m_audio(std::move(audio)), m_metadata(std::move(metadata)), m_left(metaInterval)
{ }

void IcyDemux::feed(const char* data, std::size_t size)
{
    while (size > 0) {
        switch (m_state) {
        case State::Audio: {
            const std::size_t take = m_metaInterval == 0 ? size : std::min(size, m_left);
            m_audio(data, take);
            m_audioBytes += take;
            data += take;
            size -= take;
            if (m_metaInterval != 0) {
                m_left -= take;
                if (m_left == 0)
                    m_state = State::Length;
            }
            break;
        }
        case State::Length:
            // The cast keeps bytes above 127 positive where char is signed. A byte of 3 announces
            // 48 bytes; 0 leads straight back to audio.
            m_blockLength = static_cast<unsigned char>(*data) * std::size_t{16};
            ++data;
            --size;
            m_left = m_blockLength;
            m_state = m_blockLength == 0 ? State::Audio : State::Metadata;
            if (m_blockLength == 0)
                m_left = m_metaInterval;
            break;
        case State::Metadata: {
            const std::size_t take = std::min(size, m_left);
            // Appends behind what earlier pieces filled; m_block holds the longest block, 255 × 16
            // bytes.
            std::memcpy(m_block + (m_blockLength - m_left), data, take);
            data += take;
            size -= take;
            m_left -= take;
            if (m_left == 0) {
                m_metadata(QByteArrayView(m_block, static_cast<qsizetype>(m_blockLength)), m_audioBytes);
                m_state = State::Audio;
                m_left = m_metaInterval;
            }
            break;
        }
        }
    }
}

} // namespace aurevant
