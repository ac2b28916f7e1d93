/*
 * Converts between Qt's dates and times and the day count of the schedule, where noon on 1 January
 * 1900 is 2.5.
 */
#include "settings/scheduledevent.h"

#include <algorithm>
#include <cmath>

namespace aurevant {

namespace {

constexpr qint64 kMsecsPerDay = 86400000;

const QDate& epoch()
{
    static const QDate day(1899, 12, 30);
    return day;
}

} // namespace

OleDate toOleDate(const QDate& date, const QTime& time)
{
    return static_cast<double>(epoch().daysTo(date)) +
        static_cast<double>(time.msecsSinceStartOfDay()) / static_cast<double>(kMsecsPerDay);
}

OleDate toOleDate(const QDateTime& local)
{
    const QDateTime wall = local.toLocalTime();
    return toOleDate(wall.date(), wall.time());
}

QTime timeOfDay(OleDate value)
{
    // Rounding down also serves negative values: -0.25 leaves 0.75, which is 18:00 on the day
    // before the epoch.
    const double fraction = value - std::floor(value);
    const qint64 msecs = std::llround(fraction * static_cast<double>(kMsecsPerDay));
    // A fraction just below 1 can round up to a full day, which QTime rejects, so it stops at
    // 23:59:59.999.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::min(msecs, kMsecsPerDay - 1)));
}

QDateTime fromOleDate(OleDate value)
{
    const double whole = std::floor(value);
    return QDateTime(epoch().addDays(static_cast<qint64>(whole)), timeOfDay(value));
}

} // namespace aurevant
