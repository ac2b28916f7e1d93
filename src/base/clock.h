#pragma once

#include <QDateTime>

namespace aurevant {

// Where "now" comes from. The recorder and the scheduler read the time only through this,
// so tests can step time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // The local wall clock: for names and the schedule. It may step back or forward.
    virtual QDateTime now() const = 0;
    // Milliseconds on a clock that only moves forward, from an arbitrary start: for durations.
    virtual qint64 monotonicMs() const = 0;
};

// The local wall clock and the system's steady clock.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
};

// Whole seconds between two instants: the absolute difference in milliseconds, truncated.
qint64 wholeSecondsBetween(qint64 fromMsecs, qint64 toMsecs);

} // namespace aurevant
