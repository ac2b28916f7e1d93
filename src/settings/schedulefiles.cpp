/*
 * Writes the schedule and the naming expressions as XML and reads them back. Both files hold a
 * count and then numbered elements, which the readers look up in a table of the root's children
 * built by childrenByName. In the schedule a value that is missing raises MissingXmlValue, which
 * loadEvents catches; loadNames tests each value instead. Either way an incomplete file is copied
 * aside before the user is told, and what was read so far stays. The text forms of times and dates
 * are strict on writing and lenient on reading, so a change to one side has to be matched on the
 * other.
 */
#include "settings/schedulefiles.h"

#include "base/messages.h"
#include "settings/browsercommand.h"
#include "settings/settingsfile.h"
#include "settings/xmlfile.h"

#include <QDate>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace aurevant {

namespace {

bool hasName(const xmlNode* element, const char* name)
{
    return xmlStrcmp(element->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// The children of the root by name, first occurrence first: one pass, so a file with a huge
// count and many elements is read in linear time.
QHash<QByteArray, const xmlNode*> childrenByName(const xmlNode* parent)
{
    QHash<QByteArray, const xmlNode*> children;
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            const QByteArray name(reinterpret_cast<const char*>(child->name));
            if (!children.contains(name))
                children.insert(name, child);
        }
    }
    return children;
}

QByteArray numbered(const char* prefix, int number)
{
    return QByteArray(prefix) + QByteArray::number(number);
}

const QString kSchedulerLoadError = QStringLiteral("Can't Load Scheduler Data");
const QString kNamesLoadError = QStringLiteral("Can't Load Naming Rules");

// The time is set on 30 December 1899, which is day 0, so the result is the bare fraction:
// 06:00:00 gives 0.25.
OleDate requiredTime(const xmlNode* element, const char* name)
{
    const auto time = parseScheduleTime(required(textAttribute(element, name)));
    return toOleDate(QDate(1899, 12, 30), required(time));
}

// Today's year settles the century of a two-digit year. The result is a whole number, midnight of
// that day.
OleDate requiredDate(const xmlNode* element, const char* name)
{
    const auto date = parseScheduleDate(required(textAttribute(element, name)), QDate::currentDate().year());
    return toOleDate(required(date), QTime(0, 0));
}

// Fields are stored as they are read, so an event broken halfway keeps its first fields.
void readEvent(const xmlNode* element, ScheduledEvent& event, const std::function<QString()>& browser)
{
    // The lookup by name gives null for a number the file does not have, for instance when the
    // count is larger than the list.
    if (!element)
        throw MissingXmlValue();
    event.name = required(textAttribute(element, "name"));
    event.startTime = requiredTime(element, "starttime");
    event.stopTime = requiredTime(element, "stoptime");
    event.startDate = requiredDate(element, "startdate");
    event.stopDate = requiredDate(element, "stopdate");
    event.repeatMode = required(intAttribute(element, "repeat"));
    // The file keeps date and time apart, while a fixed-date event holds whole moments: day 45000
    // with a start of 0.5 becomes 45000.5. The times must therefore be read before this point.
    // Saving takes the date from the whole part again, so the sum does not pile up over several
    // rounds.
    if (event.repeatMode == 1) {
        event.startDate += event.startTime;
        event.stopDate += event.stopTime;
    }
    // For other modes the days keep the false they got when readEvents cleared the table;
    // saveEvents leaves them out in the same case.
    if (event.repeatMode == 0) {
        for (int day = 0; day < 7; ++day)
            event.days[static_cast<std::size_t>(day)] =
                required(boolAttribute(element, numbered("day", day + 1).constData()));
    }
    event.cancelled = required(boolAttribute(element, "cancelled"));
    event.endsNextDay = required(boolAttribute(element, "nextday"));
    event.fileName = required(textAttribute(element, "filename"));
    event.taskParameter = required(textAttribute(element, "URL"));
    if (const auto appname = textAttribute(element, "Appname"))
        event.taskCommand = *appname;
    else
        event.taskCommand = browser();
    // An absent Task means no task, but one that is present has to read as a boolean or the event
    // counts as broken.
    event.runsTask = textAttribute(element, "Task") ? required(boolAttribute(element, "Task")) : false;
}

// True when every event of the file is in the table.
bool readEvents(
    const QString& path, EventTable& events, int& eventCount, const std::function<QString()>& defaultTaskCommand)
{
    QString error;
    const auto file = XmlFile::load(path, &error);
    if (!file || !hasName(file->root(), "Scheduler"))
        return false;
    const auto children = childrenByName(file->root());
    // The count is read before anything is changed, so a file without it leaves both the table and
    // eventCount as they were.
    const int number = required(intAttribute(children.value("events"), "number"));
    // A negative count would reach every loop over the table.
    eventCount = std::clamp(number, 0, kMaxEvents);
    events.fill(ScheduledEvent{});

    // Asking the desktop for its browser is slow; events written before tasks existed share it.
    std::optional<QString> browser;
    const auto browserOnce = [&]() -> QString {
        // The optional tells "not asked yet" from an empty answer, so a desktop without a browser
        // is not asked again for each event.
        if (!browser)
            browser = defaultTaskCommand ? defaultTaskCommand() : QString();
        return *browser;
    };
    // When an event throws, eventCount already has its final value: with five events and a broken
    // third, the first two are complete, the third is partly filled and the last two are blank.
    for (int p = 1; p <= eventCount; ++p)
        readEvent(children.value(numbered("event", p)), events[static_cast<std::size_t>(p - 1)], browserOnce);
    // A count of 120 loads the first 100 events and still returns false, so the caller keeps a
    // copy of the longer file.
    return number >= 0 && number <= kMaxEvents;
}

struct DayHalfTexts {
    QStringList am;
    QStringList pm;
};

// The AM and PM markers of every locale, longest first so that "p. m." wins over "p".
const DayHalfTexts& dayHalfTexts()
{
    // Built at the first call and kept, because it walks through all locales Qt knows.
    static const DayHalfTexts texts = [] {
        DayHalfTexts result{{QStringLiteral("A.M.")}, {QStringLiteral("P.M.")}};
        for (const QLocale& locale :
            QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory)) {
            if (!result.am.contains(locale.amText()))
                result.am.append(locale.amText());
            if (!result.pm.contains(locale.pmText()))
                result.pm.append(locale.pmText());
        }
        const auto longestFirst = [](const QString& a, const QString& b) { return a.size() > b.size(); };
        std::stable_sort(result.am.begin(), result.am.end(), longestFirst);
        std::stable_sort(result.pm.begin(), result.pm.end(), longestFirst);
        // A text that is AM somewhere and PM elsewhere decides nothing.
        for (const QString& text : QStringList(result.am)) {
            if (result.pm.contains(text)) {
                // The loop runs over a copy of the list, since these removals change the original.
                result.am.removeAll(text);
                result.pm.removeAll(text);
            }
        }
        return result;
    }();
    return texts;
}

const char* boolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

QString scheduleTimeText(OleDate value)
{
    // timeOfDay rounds to the nearest millisecond first, so a fraction a hair below 07:00:00 is
    // not cut to 06:59:59. Parts of a second are dropped.
    return timeOfDay(value).toString(QStringLiteral("HH:mm:ss"));
}

QString scheduleDateText(OleDate value)
{
    // The century is lost here; parseScheduleDate restores it from the current year.
    return fromOleDate(value).date().toString(QStringLiteral("dd-MM-yy"));
}

// Tries three readings from strict to loose: the stored form, the long format of the system's and
// the program's locale, and last a scan for numbers with an optional day-half marker. A stored
// time thus never reaches the guesswork.
std::optional<QTime> parseScheduleTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QTime plain = QTime::fromString(trimmed, QStringLiteral("HH:mm:ss"));
    if (plain.isValid())
        return plain;

    // The long format of this desktop's locale, as another program (or an older version of
    // ours) may have written it; Qt's formats may name a time zone, which such texts lack.
    for (const QLocale& locale : {QLocale::system(), QLocale()}) {
        QString format = locale.timeFormat(QLocale::LongFormat);
        // Taking the zone out can leave a blank at the edge of the format, hence the trim below.
        format.remove(QLatin1Char('t'));
        const QTime time = locale.toTime(trimmed, format.trimmed());
        if (time.isValid())
            return time;
    }

    // Another locale's long format: hours, minutes and maybe seconds in that order, any
    // separator, perhaps an AM or PM marker before or after.
    static const QRegularExpression numbers(QStringLiteral("\\d+"));
    QList<int> fields;
    // Holds what is left once numbers and marker are taken away; the text is accepted only if that
    // is mere separators.
    QString rest = trimmed;
    for (auto it = numbers.globalMatch(trimmed); it.hasNext();) {
        const auto match = it.next();
        // A longer run of digits is no hour, minute or second, and the limit also keeps the
        // conversion to int from overflowing.
        if (match.capturedLength() > 2)
            return std::nullopt;
        fields.append(match.captured().toInt());
    }
    rest.remove(numbers);
    if (fields.size() < 2 || fields.size() > 3)
        return std::nullopt;

    int marker = 0; // 1 AM, 2 PM
    const auto takeMarker = [&rest](const QStringList& texts) {
        for (const QString& dayHalf : texts) {
            if (!dayHalf.isEmpty() && rest.contains(dayHalf, Qt::CaseInsensitive)) {
                rest.remove(dayHalf, Qt::CaseInsensitive);
                return true;
            }
        }
        return false;
    };
    const QStringList ownPm{QLocale::system().pmText(), QLocale().pmText()};
    const QStringList ownAm{QLocale::system().amText(), QLocale().amText()};
    // The locales in use are asked before the collected table, from which texts that are AM in one
    // place and PM in another were removed. Such a text is therefore still understood on a desktop
    // that uses it.
    if (takeMarker(ownPm))
        marker = 2;
    else if (takeMarker(ownAm))
        marker = 1;
    else if (takeMarker(dayHalfTexts().pm))
        marker = 2;
    else if (takeMarker(dayHalfTexts().am))
        marker = 1;
    // A letter or symbol that no marker accounts for means the text is something other than a
    // time.
    for (const QChar c : rest) {
        if (!c.isSpace() && !c.isPunct())
            return std::nullopt;
    }

    int hour = fields[0];
    if (marker != 0) {
        // A marker implies a 12-hour clock, so 0 and 13 are refused. The remainder turns 12 AM
        // into 0 and 12 PM into 12, and "9.05.07 PM" becomes 21:05:07.
        if (hour < 1 || hour > 12)
            return std::nullopt;
        hour = hour % 12 + (marker == 2 ? 12 : 0);
    }
    const QTime time(hour, fields[1], fields.size() == 3 ? fields[2] : 0);
    return time.isValid() ? std::optional<QTime>(time) : std::nullopt;
}

std::optional<QDate> parseScheduleDate(const QString& text, int currentYear)
{
    // The day comes first, then the month; a year of three digits does not match.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,2})-(\\d{1,2})-(\\d{2}|\\d{4})$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    int year = match.captured(3).toInt();
    if (match.capturedLength(3) == 2) {
        // With a current year of 2025 the window starts at 1975 and the base is 1900: "80" gives
        // 1980, while "26" gives 1926, which lies before the window and moves to 2026. The results
        // run from 1975 to 2074.
        const int windowStart = currentYear - 50;
        year += windowStart / 100 * 100;
        if (year < windowStart)
            year += 100;
    }
    // QDate takes year, month, day, the reverse of the text. It also finds days that do not exist,
    // such as 31-02.
    const QDate date(year, match.captured(2).toInt(), match.captured(1).toInt());
    return date.isValid() ? std::optional<QDate>(date) : std::nullopt;
}

void loadEvents(const QString& path, EventTable& events, int& eventCount, UserMessages& messages,
    const std::function<QString()>& defaultTaskCommand)
{
    if (!QFile::exists(path))
        return;
    bool complete = false;
    // An exception only leaves `complete` false; the events stored before it remain in the table.
    try {
        complete = readEvents(path, events, eventCount, defaultTaskCommand);
    } catch (const MissingXmlValue&) {
    }
    if (!complete) {
        // The next exit writes the table over this file; the user's schedule stays recoverable.
        keepDamagedCopy(path);
        messages.showMessage(UserMessages::Icon::Information, QString(), kSchedulerLoadError);
    }
}

void loadEvents(const QString& path, EventTable& events, int& eventCount, UserMessages& messages)
{
    // The function itself is passed, not its result, so the slow lookup waits until an event needs
    // it.
    loadEvents(path, events, eventCount, messages, &browserCommand);
}

void saveEvents(const QString& path, const EventTable& events, int eventCount)
{
    // Keeps the index below inside the table whatever count the caller passes.
    eventCount = std::clamp(eventCount, 0, kMaxEvents);
    XmlFile file("Scheduler");
    xmlNode* root = file.root();
    setAttribute(addElement(root, "events"), "number", eventCount);
    // Events are numbered from 1, as readEvents expects; the naming list further down counts from
    // 0.
    for (int p = 1; p <= eventCount; ++p) {
        const ScheduledEvent& event = events[static_cast<std::size_t>(p - 1)];
        xmlNode* element = addElement(root, numbered("event", p).constData());
        setAttribute(element, "name", event.name);
        setAttribute(element, "starttime", scheduleTimeText(event.startTime));
        setAttribute(element, "stoptime", scheduleTimeText(event.stopTime));
        setAttribute(element, "startdate", scheduleDateText(event.startDate));
        setAttribute(element, "stopdate", scheduleDateText(event.stopDate));
        setAttribute(element, "repeat", event.repeatMode);
        if (event.repeatMode == 0) {
            for (int day = 0; day < 7; ++day)
                setAttribute(element, numbered("day", day + 1).constData(),
                    QString::fromLatin1(boolText(event.days[static_cast<std::size_t>(day)])));
        }
        setAttribute(element, "cancelled", event.cancelled);
        setAttribute(element, "nextday", event.endsNextDay);
        setAttribute(element, "filename", event.fileName);
        setAttribute(element, "URL", event.taskParameter);
        setAttribute(element, "Appname", event.taskCommand);
        setAttribute(element, "Task", event.runsTask);
    }
    QString error;
    if (!file.save(path, &error))
        throw SettingsSaveError(QStringLiteral("Can not save the schedule to %1: %2").arg(path, error));
}

void loadNames(const QString& path, QStringList& names, UserMessages& messages)
{
    if (!QFile::exists(path))
        return;
    bool complete = false;
    QString error;
    if (const auto file = XmlFile::load(path, &error); file && hasName(file->root(), "Auto-names")) {
        const auto children = childrenByName(file->root());
        if (const auto number = intAttribute(children.value("options"), "number")) {
            complete = true;
            // The first gap ends the loop, so a huge count with three names appends those three,
            // stops, and is treated as damaged.
            for (int i = 0; i < *number; ++i) {
                const auto name = textAttribute(children.value(numbered("name", i)), "string");
                if (!name) {
                    complete = false;
                    break;
                }
                // The list is not cleared first, so names already in it stay in front.
                names.append(*name);
            }
        }
    }
    if (!complete) {
        // The next save writes the list over this file; the user's expressions stay recoverable.
        keepDamagedCopy(path);
        messages.showMessage(UserMessages::Icon::Information, QString(), kNamesLoadError);
    }
}

void saveNames(const QString& path, const QStringList& names)
{
    XmlFile file("Auto-names");
    xmlNode* root = file.root();
    setAttribute(addElement(root, "options"), "number", static_cast<int>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        setAttribute(addElement(root, numbered("name", static_cast<int>(i)).constData()), "string", names[i]);
    QString error;
    if (!file.save(path, &error))
        throw SettingsSaveError(QStringLiteral("Can not save the naming rules to %1: %2").arg(path, error));
}

} // namespace aurevant
