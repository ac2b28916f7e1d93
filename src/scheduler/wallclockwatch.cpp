#include "scheduler/wallclockwatch.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace aurevant {

WallClockWatch::WallClockWatch(QObject* parent)
    : QObject(parent), m_fd(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (m_fd < 0)
        return;
    if (!arm()) {
        close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &WallClockWatch::readTimer);
}

WallClockWatch::~WallClockWatch()
{
    m_notifier.reset();
    if (m_fd >= 0)
        close(m_fd);
}

// Only the cancellation matters: the expiry is set so far ahead that it never comes.
bool WallClockWatch::arm()
{
    constexpr std::time_t kHundredYears = std::time_t{100} * 365 * 24 * 3600;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    itimerspec far{};
    far.it_value.tv_sec = now.tv_sec + kHundredYears;
    return timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

void WallClockWatch::readTimer()
{
    std::uint64_t expirations = 0;
    const ssize_t got = read(m_fd, &expirations, sizeof expirations);
    if (got < 0 && errno == EAGAIN)
        return;
    // ECANCELED: the clock was set. The descriptor stays readable until it is armed again.
    arm();
    emit clockSet();
}

} // namespace aurevant
