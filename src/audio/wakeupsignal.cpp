#include "audio/wakeupsignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace aurevant {

WakeUpSignal::WakeUpSignal() : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

WakeUpSignal::~WakeUpSignal()
{
    close(m_fd);
}

void WakeUpSignal::notify()
{
    const std::uint64_t one = 1;
    // A counter already at its limit wakes the reader just as well.
    [[maybe_unused]] const auto written = write(m_fd, &one, sizeof one);
}

void WakeUpSignal::acknowledge()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(m_fd, &count, sizeof count);
}

} // namespace aurevant
