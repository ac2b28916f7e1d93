#pragma once

#include <QDateTime>
#include <QString>

#include <array>

namespace aurevant {

// Date-times of the schedule: local wall-clock time as days since 30 December 1899, the whole
// part the date and the fraction the time of day, so that "today + stop time + 1 day" is plain
// arithmetic.
using OleDate = double;

OleDate toOleDate(const QDateTime& local);
OleDate toOleDate(const QDate& date, const QTime& time);
// The date of the whole part and the time of the fraction, to the millisecond.
QDateTime fromOleDate(OleDate value);
// The time of day of the fraction.
QTime timeOfDay(OleDate value);

// One scheduled event: its time window on chosen weekdays or on one fixed date, the file it
// records into and the optional task started with it.
struct ScheduledEvent {
    QString name;
    OleDate startTime = 0; // time of day, 0 ≤ x < 1
    OleDate stopTime = 0;
    OleDate startDate = 0; // fixed date: the start moment; weekly: the editor's date
    OleDate stopDate = 0; // fixed date: the stop moment; weekly: the stop moment of the last run
    int repeatMode = 0; // 0 days of week, 1 fixed date
    std::array<bool, 7> days{}; // Monday to Sunday
    bool cancelled = false;
    bool endsNextDay = false;
    QString fileName; // without folder and extension; empty: an automatic name
    bool runsTask = false;
    QString taskParameter; // the task's parameter text
    QString taskCommand; // the task's command line: the program and fixed arguments

    bool operator==(const ScheduledEvent&) const = default;
};

// Events are addressed by position 1 to kMaxEvents; position p is element p - 1.
constexpr int kMaxEvents = 100;
using EventTable = std::array<ScheduledEvent, kMaxEvents>;

} // namespace aurevant
