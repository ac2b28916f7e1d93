#pragma once

namespace aurevant {

// The capture side as the recorder sees it.
class CaptureState {
public:
    virtual ~CaptureState() = default;
    // Whether the selected playback device is present and working.
    virtual bool isSourceActive() const = 0;
    // Whether blocks are still being delivered; when not, a stop cannot wait for the next block.
    virtual bool isCaptureRunning() const = 0;
    // Whether no sound server has answered since the start: the capture asks again and again, and
    // a recording started meanwhile begins when the audio arrives.
    virtual bool waitingForServer() const { return false; }
};

} // namespace aurevant
