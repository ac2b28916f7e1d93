#include "capture/serverlosswatch.h"

#include <algorithm>

namespace aurevant {

namespace {

// Arrivals this much later than usual mean that a backlog waits at the server (or the stream
// paused); what is still missing once it is read, if more than the jitter of a piece, was dropped.
constexpr double kBehindMs = 500.0;
constexpr double kLeastLossMs = 50.0;
constexpr std::int64_t kPieceGapUs = 8000;
// A stall of the capture told this long before the stream fell behind is the reason for it.
constexpr std::int64_t kStallBeforeUs = 2000000;

} // namespace

std::uint64_t ServerLossWatch::note(std::int64_t nowUs, std::uint64_t received, std::uint64_t arrived)
{
    if (arrived == 0)
        return 0;
    const double value = static_cast<double>(nowUs) * m_rate / 1e6 - static_cast<double>(received + arrived);
    const double usual = std::min(m_smallest, m_previousSmallest);
    const std::int64_t sinceLastUs = nowUs - m_lastArrivalUs;
    m_lastArrivalUs = nowUs;
    if (!m_known) {
        m_smallest = m_previousSmallest = value;
        m_windowStartUs = nowUs;
        m_known = true;
        return 0;
    }
    std::uint64_t lost = 0;
    if (m_behind) {
        // Pieces of the backlog come one right after the other, some of a few frames only; a
        // piece that took about its own length to come, and some milliseconds, is the stream's
        // audio of the moment.
        const bool atPace = sinceLastUs >= kPieceGapUs &&
            static_cast<double>(sinceLastUs) * m_rate / 1e6 >= static_cast<double>(arrived) / 2;
        if (!atPace)
            return 0;
        m_behind = false;
        const double missing = value - usual;
        const bool stalled = m_stallUs >= 0 && m_stallUs >= m_behindSinceUs - kStallBeforeUs;
        if (stalled && missing > kLeastLossMs * m_rate / 1000.0)
            lost = static_cast<std::uint64_t>(missing);
        // From here on the stream runs that much later.
        m_smallest = m_previousSmallest = value - static_cast<double>(lost);
        m_windowStartUs = nowUs;
        return lost;
    }
    if (value - usual > kBehindMs * m_rate / 1000.0) {
        m_behind = true;
        m_behindSinceUs = nowUs;
        return 0;
    }
    if (nowUs - m_windowStartUs >= kWindowUs) {
        m_previousSmallest = m_smallest;
        m_smallest = value;
        m_windowStartUs = nowUs;
    } else {
        m_smallest = std::min(m_smallest, value);
    }
    return 0;
}

} // namespace aurevant
