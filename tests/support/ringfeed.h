#pragma once

#include "audio/audioring.h"
#include "audio/wakeupsignal.h"
#include "recording/recordingcontroller.h"

#include <memory>

namespace aurevant {

// Feeds a recording controller's thread through a ring, as the capture does, and waits until the
// recorder has handled each block: the tests read the facts it published after that block.
class RingFeed {
public:
    explicit RingFeed(RecordingController& controller, std::size_t capacityBytes = std::size_t{48000} * 4 * 60)
        : m_controller(controller), m_ring(std::make_shared<AudioRing>(capacityBytes)),
          m_wakeUp(std::make_shared<WakeUpSignal>())
    {
        m_controller.attachCapture(m_ring, m_wakeUp);
    }

    void operator()(const void* data, int size)
    {
        m_ring->write(data, static_cast<std::size_t>(size), 0);
        m_wakeUp->notify();
        m_controller.waitForRecorder();
    }
    AudioRing& ring() { return *m_ring; }

private:
    RecordingController& m_controller;
    std::shared_ptr<AudioRing> m_ring;
    std::shared_ptr<WakeUpSignal> m_wakeUp;
};

} // namespace aurevant
