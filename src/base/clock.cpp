/*
 * Reads the system's wall and steady clocks and measures spans in whole seconds.
 */
#include "base/clock.h"

#include <chrono>
#include <cstdlib>

namespace aurevant {

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 SystemClock::monotonicMs() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 wholeSecondsBetween(qint64 fromMsecs, qint64 toMsecs)
{
    // From 1000 to 3999 ms gives 2, and so does the reverse order.
    return std::llabs(toMsecs - fromMsecs) / 1000;
}

} // namespace aurevant
