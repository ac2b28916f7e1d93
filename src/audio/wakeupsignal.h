namespace aurevant {

#pragma once

// Wakes the recorder when the capture has written audio, without a lock or an allocation on the
// capture thread: an eventfd that any event loop can watch (QSocketNotifier on fd()).
class WakeUpSignal {
public:
    WakeUpSignal();
    ~WakeUpSignal();
    WakeUpSignal(const WakeUpSignal&) = delete;
    WakeUpSignal& operator=(const WakeUpSignal&) = delete;

    // Any thread; never blocks.
    void notify();
    // The thread that watches fd(): takes the pending wake-ups, so the descriptor is quiet again.
    void acknowledge();
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace aurevant
