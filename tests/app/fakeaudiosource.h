#pragma once

#include "audio/audioring.h"
#include "audio/wakeupsignal.h"
#include "capture/audiosource.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace aurevant {

// The capture source of these tests: blocks come when the test hands them over, through a ring
// the recorder reads on its thread, as the sound server's capture writes them.
class FakeAudioSource final : public AudioSource {
public:
    int adapterCount() const override { return adapters; }
    int sampleRate() const override { return rate; }
    void setChoice(const SourceChoice& c) override
    {
        choice = c;
        ++choiceChanges;
    }
    bool open(const WaveFormat& format) override
    {
        opened = true;
        openedFormat = format;
        // Made by the first open, as the sound server's source makes its ring: 60 s of stereo
        // 16-bit audio at the source's rate.
        if (!ring) {
            ring = std::make_shared<AudioRing>(static_cast<std::size_t>(rate) * 4 * 60);
            wakeUp = std::make_shared<WakeUpSignal>();
        }
        return true;
    }
    QString sourceDescription() const override { return sourceSpec(choice); }
    bool sourcePlaying() const override { return playing; }
    void setPlayingHandler(PlayingHandler handler) override { playingHandler = std::move(handler); }
    // What the capture finds of its source: it plays, or it does not.
    void setPlaying(bool on)
    {
        playing = on;
        if (playingHandler)
            playingHandler(on);
    }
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
    CapturedAudio capturedAudio() const override { return {ring, wakeUp, nullptr}; }

    // Writes a block of `frames` frames into the ring, wakes the recorder, and runs `delivered`
    // (which the tests set to wait until the recorder has handled it).
    void deliver(std::int16_t left, std::int16_t right, int frames = 4800)
    {
        std::vector<std::int16_t> block(static_cast<std::size_t>(frames) * 2);
        for (int i = 0; i < frames; ++i) {
            block[2 * i] = left;
            block[2 * i + 1] = right;
        }
        ring->write(block.data(), block.size() * sizeof(std::int16_t), steadyClockMs());
        wakeUp->notify();
        if (delivered)
            delivered();
    }

    int adapters = 1;
    int rate = 48000;
    std::shared_ptr<AudioRing> ring;
    std::shared_ptr<WakeUpSignal> wakeUp;
    std::function<void()> delivered;
    bool opened = false;
    WaveFormat openedFormat;
    int level = -1;
    bool relaxed = false;
    bool idle = false;
    bool waiting = false; // for a sound server that has not answered yet
    SourceChoice choice;
    int choiceChanges = 0;
    std::vector<SourceOption> options;
    bool playing = true;
    PlayingHandler playingHandler;
};

} // namespace aurevant
