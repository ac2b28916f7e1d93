#pragma once

#include "audio/audioring.h"
#include "audio/capturestate.h"
#include "audio/waveformat.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace aurevant {

class AudioRing;
class UserMessages;
class WakeUpSignal;

// The capture source as the program drives it: created at start (which lists the devices),
// opened on the default output, freed at close. Lets tests and the program use different sources.
class AudioSource : public CaptureState {
public:
    using BlockHandler = std::function<void(const void* data, int size)>;

    // Adapters found when the source was created; none means no sound device at all.
    virtual int adapterCount() const = 0;
    // The recording rate: the default output's rate.
    virtual int sampleRate() const = 0;
    // Where blocks go, on the user-interface thread.
    virtual void setBlockHandler(BlockHandler handler) = 0;
    // Told on the user-interface thread, while it reads the capture's ring, of audio that is not in
    // it: how much, how long ago the loss began, and why.
    using AudioLostHandler = std::function<void(const AudioLoss& loss)>;
    virtual void setAudioLostHandler(AudioLostHandler handler) = 0;
    // Opens the default output's loopback with the recording format.
    virtual bool openDefault(const WaveFormat& format) = 0;
    // Recording level, 0 to 100 (50 unchanged).
    virtual void setLevel(int position) = 0;
    // Fewer, larger blocks (two a second instead of ten) while nobody watches the meter.
    virtual void setRelaxed(bool relaxed) = 0;
    // Idle, no stream is open and the output may suspend: nothing records or plays and nobody
    // watches the meter. Leaving idle opens the capture again before it returns.
    virtual void setIdle(bool idle) = 0;
    // Where the capture writes, for a recorder that reads it on a thread of its own; null when
    // blocks come only through the block handler. Once taken, the block handler gets nothing.
    struct CapturedAudio {
        std::shared_ptr<AudioRing> ring;
        std::shared_ptr<WakeUpSignal> wakeUp;
    };
    virtual CapturedAudio takeCapturedAudio() { return {}; }
};

// The program's source: the monitor of the sound server's default output.
std::unique_ptr<AudioSource> createDefaultOutputSource(UserMessages& messages);

} // namespace aurevant
