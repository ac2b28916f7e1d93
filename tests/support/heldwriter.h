#pragma once

#include "writers/audiowriter.h"
#include "writers/wavwriter.h"

#include <functional>
#include <utility>

namespace aurevant {

// A WAV writer that runs `beforeWrite` before each write: a test holds the recorder's thread
// there, as a stalled network folder or USB stick would.
class HeldWavWriter final : public AudioWriter {
public:
    HeldWavWriter(const QString& path, const WriterContext& context, std::function<void()> beforeWrite)
        : AudioWriter(path), m_wav(path, context), m_beforeWrite(std::move(beforeWrite))
    { }
    ~HeldWavWriter() override { finishQuietly(); }

    int write(const void* data, int byteCount) override
    {
        m_beforeWrite();
        return m_wav.write(data, byteCount);
    }
    bool fileRemoved() const override { return m_wav.fileRemoved(); }
    int moveTo(const QString& path) override { return m_wav.moveTo(path); }

private:
    void finishFile() override { m_wav.finish(); }

    WavWriter m_wav;
    std::function<void()> m_beforeWrite;
};

} // namespace aurevant
