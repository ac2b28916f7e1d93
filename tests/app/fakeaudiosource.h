/*
 * Stands in for the capture device in tests: it keeps what the application asks of it in public
 * fields, and produces audio only through deliver(). A handler has to be set before the first
 * block is delivered.
 */
#pragma once

#include "capture/audiosource.h"

#include <cstdint>
#include <vector>

namespace aurevant {

// The capture source of these tests: blocks come when the test hands them over.
class FakeAudioSource final : public AudioSource {
public:
    int adapterCount() const override { return adapters; }
    int sampleRate() const override { return rate; }
    void setBlockHandler(BlockHandler h) override { handler = std::move(h); }
    void setAudioLostHandler(AudioLostHandler) override { }
    void setChoice(const SourceChoice& c) override
    {
        choice = c;
        ++choiceChanges;
    }
    bool open(const WaveFormat& format) override
    {
        opened = true;
        openedFormat = format;
        return true;
    }
    QString sourceDescription() const override { return sourceSpec(choice); }
    // The lister holds its own copy of options, so a later change to the field shows only in a
    // lister fetched afterwards.
    SourceLister sourceLister() const override
    {
        return [options = options] { return options; };
    }
    void setLevel(int position) override { level = position; }
    void setRelaxed(bool on) override { relaxed = on; }
    void setIdle(bool on) override { idle = on; }
    bool isSourceActive() const override { return true; }
    bool isCaptureRunning() const override { return opened && !waiting; }
    bool waitingForServer() const override { return waiting; }

    // Passes one block of interleaved stereo to the handler, every frame alike. The size argument
    // is in bytes: 4800 frames make 9600 samples and 19200 bytes.
    void deliver(std::int16_t left, std::int16_t right, int frames = 4800)
    {
        std::vector<std::int16_t> block(static_cast<std::size_t>(frames) * 2);
        for (int i = 0; i < frames; ++i) {
            block[2 * i] = left;
            block[2 * i + 1] = right;
        }
        handler(block.data(), static_cast<int>(block.size() * 2));
    }

    int adapters = 1;
    int rate = 48000;
    BlockHandler handler;
    bool opened = false;
    WaveFormat openedFormat;
    // Stays -1 until setLevel() is called.
    int level = -1;
    bool relaxed = false;
    bool idle = false;
    bool waiting = false; // for a sound server that has not answered yet
    SourceChoice choice;
    int choiceChanges = 0;
    std::vector<SourceOption> options;
};

} // namespace aurevant
