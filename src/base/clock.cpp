#include "base/clock.h"

#include <cstdlib>

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

qint64 wholeSecondsBetween(qint64 fromMsecs, qint64 toMsecs)
{
    return std::llabs(toMsecs - fromMsecs) / 1000;
}
