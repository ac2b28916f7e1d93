#pragma once

#include "recording/recordingview.h"

#include <QtGlobal>

namespace aurevant {

// Play mode's own state: whether the file is paused, and since when it plays on the monotonic
// clock with the time paused taken out, for the window's time display.
class PlaybackState {
public:
    void begin(qint64 nowMs)
    {
        m_paused = false;
        m_start = nowMs;
    }
    void end() { m_paused = false; }
    // Pauses or resumes; returns the status to show: "Paused", or the one shown before the pause.
    RecorderStatus togglePause(qint64 nowMs, RecorderStatus shown)
    {
        m_paused = !m_paused;
        if (m_paused) {
            m_statusBeforePause = shown;
            m_pauseStart = nowMs;
            return RecorderStatus::Paused;
        }
        m_start += nowMs - m_pauseStart;
        return m_statusBeforePause;
    }

    bool paused() const { return m_paused; }
    qint64 start() const { return m_start; }

private:
    bool m_paused = false;
    qint64 m_start = 0;
    qint64 m_pauseStart = 0;
    RecorderStatus m_statusBeforePause = RecorderStatus::Ready;
};

} // namespace aurevant
