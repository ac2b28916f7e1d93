#pragma once

#include <QDateTime>

// Where "now" comes from. The recorder and the scheduler read the time only through this,
// so tests can step time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

// The local wall clock.
class SystemClock final : public Clock {
public:
    QDateTime now() const override;
};

// Whole seconds between two instants: the absolute difference in milliseconds, truncated.
qint64 wholeSecondsBetween(qint64 fromMsecs, qint64 toMsecs);
