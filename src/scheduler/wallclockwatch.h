#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace aurevant {

// Tells when the wall clock was set (by hand, by NTP stepping it, on waking from suspend), which
// a timer counting on the steady clock would not notice: a timerfd on CLOCK_REALTIME with
// TFD_TIMER_CANCEL_ON_SET, so it costs no wake-up until that happens. Without a timerfd it stays
// quiet. Lives in the thread that created it.
class WallClockWatch final : public QObject {
    Q_OBJECT
public:
    explicit WallClockWatch(QObject* parent = nullptr);
    ~WallClockWatch() override;
    WallClockWatch(const WallClockWatch&) = delete;
    WallClockWatch& operator=(const WallClockWatch&) = delete;

    bool watching() const { return m_fd >= 0; }

signals:
    void clockSet();

private:
    bool arm();
    void readTimer();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace aurevant
