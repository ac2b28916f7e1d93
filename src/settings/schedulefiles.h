#pragma once

#include "settings/scheduledevent.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace aurevant {

class UserMessages;

// The schedule ("events.xml") and the naming-expression list ("names.xml") beside the settings
// file. Loading never raises: a damaged file gives one message and keeps what could be read.
// Saving raises SettingsSaveError. User-interface thread only.

// Reads the events file into `events` and `eventCount`. A missing file changes nothing. A file
// that cannot be read completely is kept as "<path>.bad" (older copies move to ".bad.1", ...) so
// the next save cannot lose it, and the next save writes a file of our own in its place.
// `defaultTaskCommand` gives the task program of events stored without one (the web browser).
void loadEvents(const QString& path, EventTable& events, int& eventCount, UserMessages& messages,
    const std::function<QString()>& defaultTaskCommand);
void loadEvents(const QString& path, EventTable& events, int& eventCount, UserMessages& messages);
// Writes the first `eventCount` events, replacing the old file once the new one is complete.
void saveEvents(const QString& path, const EventTable& events, int eventCount);

// Appends the stored expressions to `names`.
void loadNames(const QString& path, QStringList& names, UserMessages& messages);
void saveNames(const QString& path, const QStringList& names);

// Times are stored as HH:mm:ss and dates as dd-mm-yy whatever the locale. Reading also accepts a
// time of day as a locale's long time format writes it (12-hour with AM/PM, other separators).
QString scheduleTimeText(OleDate value);
QString scheduleDateText(OleDate value);
std::optional<QTime> parseScheduleTime(const QString& text);
// Two-digit years fall within 50 years of `currentYear`.
std::optional<QDate> parseScheduleDate(const QString& text, int currentYear);

} // namespace aurevant
