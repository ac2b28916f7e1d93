/*
 * Checks that the event table and the list of naming expressions survive a trip through their XML
 * files, and what is left when such a file is damaged. The fixture holds a temporary folder, the
 * table, its count and the recorded messages; tests write a file by hand or through saveEvents and
 * saveNames, load it, then look at all of these. Loading updates the table and count it is given,
 * so tests that load repeatedly clear what the next check depends on. The time and date parsers
 * are also tested directly, without files.
 */
#include "settings/schedulefiles.h"
#include "settings/browsercommand.h"
#include "settings/settingsfile.h"
#include "support/fakes.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

const QString kLoadError = QStringLiteral("Can't Load Scheduler Data");
const QString kNamesError = QStringLiteral("Can't Load Naming Rules");

// Stands in for the desktop's answer, so the expected command is the same on any machine.
QString defaultBrowser()
{
    return QStringLiteral("browser-of-the-desktop --new");
}

// Day zero of an OLE date is 30 December 1899, so the result is just the fraction of a day: 22:00
// gives 22/24, about 0.917.
OleDate timeOfDay(int h, int m, int s = 0)
{
    return toOleDate(QDate(1899, 12, 30), QTime(h, m, s));
}

class ScheduleFiles : public testing::Test {
protected:
    QString path(const char* name = "events.xml") const { return folder.filePath(QLatin1String(name)); }

    // WriteOnly truncates, so a test can write the same file again and nothing of the longer old
    // text remains.
    void write(const QByteArray& text, const char* name = "events.xml")
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QByteArray read(const QString& file) const
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // The table and count are passed as they stand, so what an earlier load or the test put there
    // is still visible wherever the load leaves it alone.
    void load() { loadEvents(path(), events, eventCount, messages, &defaultBrowser); }

    QTemporaryDir folder;
    EventTable events;
    int eventCount = 0;
    RecordedMessages messages;
};

// One event element that loads without error, its position in both the element name and the event
// name. It has no Appname or Task unless they are passed in extra, and startDate lets a test slip
// in a bad date.
QByteArray eventElement(int position, const QByteArray& extra = QByteArray(), const QByteArray& startDate = "02-03-26")
{
    return "<event" + QByteArray::number(position) + " name=\"E" + QByteArray::number(position) +
        "\" starttime=\"10:00:00\" stoptime=\"11:00:00\" startdate=\"" + startDate +
        "\" stopdate=\"02-03-26\" repeat=\"0\" day1=\"true\" day2=\"false\" day3=\"false\" day4=\"false\" "
        "day5=\"false\" day6=\"false\" day7=\"false\" cancelled=\"0\" nextday=\"0\" filename=\"f\" URL=\"u\" " +
        extra + "/>";
}

// The declared number and the count of elements are separate arguments; elements are numbered from
// 1.
QByteArray eventsFile(int number, int elements)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<Scheduler><events number=\"" + QByteArray::number(number) + "\"/>";
    for (int p = 1; p <= elements; ++p)
        text += eventElement(p, "Appname=\"a\" Task=\"0\"");
    return text + "</Scheduler>\n";
}

TEST_F(ScheduleFiles, FixedDateEventKeepsItsMomentsAndWritesDatesOnly)
{
    // The event crosses midnight, from 22:00 on 3 July to 01:00 on 4 July. In memory its dates
    // include those times, but the file stores dates and times in separate attributes, so loading
    // must join them again.
    ScheduledEvent event;
    event.name = QStringLiteral("Late show");
    event.repeatMode = 1;
    event.startTime = timeOfDay(22, 0);
    event.stopTime = timeOfDay(1, 0);
    event.startDate = toOleDate(QDateTime(QDate(2017, 7, 3), QTime(22, 0)));
    event.stopDate = toOleDate(QDateTime(QDate(2017, 7, 4), QTime(1, 0)));
    event.endsNextDay = true;
    event.fileName = QStringLiteral("late");
    event.taskParameter = QStringLiteral("http://example/?a=1&b=<2>");
    event.taskCommand = QStringLiteral("\"/opt/My Browser/browser\" --x");
    event.runsTask = true;
    events[0] = event;
    saveEvents(path(), events, 1);

    const QByteArray text = read(path());
    EXPECT_TRUE(text.contains("startdate=\"03-07-17\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("stopdate=\"04-07-17\""));
    EXPECT_TRUE(text.contains("starttime=\"22:00:00\""));
    EXPECT_TRUE(text.contains("stoptime=\"01:00:00\""));
    // Day flags are written for weekly events and left out for this one, so the loaded event must
    // have all seven off.
    EXPECT_FALSE(text.contains("day1"));
    EXPECT_TRUE(text.contains("<events number=\"1\"/>"));

    EventTable loaded;
    int number = 0;
    loadEvents(path(), loaded, number, messages, &defaultBrowser);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(number, 1);
    EXPECT_EQ(fromOleDate(loaded[0].startDate), QDateTime(QDate(2017, 7, 3), QTime(22, 0)));
    EXPECT_EQ(fromOleDate(loaded[0].stopDate), QDateTime(QDate(2017, 7, 4), QTime(1, 0)));
    // Comparing the whole event also covers the quotes, ampersand and angle brackets in the task
    // fields, which have to be escaped in an XML attribute.
    EXPECT_EQ(loaded[0], event);
    EXPECT_EQ(loaded[0].days, (std::array<bool, 7>{}));
}

TEST_F(ScheduleFiles, WeeklyEventsRoundTripWithTheirDaysToTheSecond)
{
    for (int p = 0; p < 3; ++p) {
        ScheduledEvent& event = events[static_cast<std::size_t>(p)];
        event.name = QStringLiteral("Show \"%1\" <&>").arg(p);
        event.repeatMode = 0;
        event.startTime = timeOfDay(7 + p, 5, 9);
        event.stopTime = timeOfDay(23, 59, 59);
        // The dates are at midnight although the events start at 07:05:09, 08:05:09 and 09:05:09.
        // They must load back at midnight, so for weekly events the start time is not added to the
        // date.
        event.startDate = toOleDate(QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
        event.stopDate = toOleDate(QDateTime(QDate(2026, 3, 2), QTime(0, 0)));
        // The three events differ in their flags, so that swapped days or flags taken from a
        // neighbour show up: the middle one has the second, fourth and sixth day and is the
        // cancelled one.
        event.days = {p == 0, true, false, p == 1, false, true, p == 2};
        event.cancelled = p == 1;
        event.fileName = QString();
        event.taskParameter = QString();
        event.taskCommand = QStringLiteral("firefox");
        event.runsTask = p == 2;
    }
    saveEvents(path(), events, 3);
    const QByteArray text = read(path());
    for (int day = 1; day <= 7; ++day)
        EXPECT_TRUE(text.contains("day" + QByteArray::number(day) + "=\"")) << day;

    EventTable loaded;
    int number = 0;
    loadEvents(path(), loaded, number, messages, &defaultBrowser);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(number, 3);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(loaded[i], events[i]) << i;
    // The slot after the last loaded event must stay at its defaults.
    EXPECT_EQ(loaded[3], ScheduledEvent{});
}

TEST_F(ScheduleFiles, EventWithoutTaskCommandGetsTheBrowserAndWithoutTaskNone)
{
    // The first event has neither Appname nor Task, the second has Task alone. Both get the
    // browser command, and Task decides whether it runs.
    write("<Scheduler><events number=\"2\"/>" + eventElement(1) + eventElement(2, "Task=\"1\"") + "</Scheduler>");
    load();
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(eventCount, 2);
    EXPECT_EQ(events[0].taskCommand, defaultBrowser());
    EXPECT_FALSE(events[0].runsTask);
    EXPECT_EQ(events[1].taskCommand, defaultBrowser());
    EXPECT_TRUE(events[1].runsTask);

    // Without a provider of its own the load asks the desktop.
    EventTable table;
    // The expected value is asked from the same machine, so the check holds whatever browser is
    // set there, or none.
    int number = 0;
    loadEvents(path(), table, number, messages);
    EXPECT_EQ(table[0].taskCommand, browserCommand());
}

TEST_F(ScheduleFiles, NumberZeroLoadsNoEvents)
{
    // Starting from 7 shows that the zero comes from the file. The file does contain an event1,
    // but the declared number decides how many are read.
    eventCount = 7;
    write("<Scheduler><events number=\"0\"/>" + eventElement(1) + "</Scheduler>");
    load();
    EXPECT_EQ(eventCount, 0);
    EXPECT_EQ(events[0], ScheduledEvent{});
    EXPECT_TRUE(messages.shown.empty());
}

// No file is not damage: the table and count stay, no message appears and no copy is made.
TEST_F(ScheduleFiles, MissingFileChangesNothing)
{
    events[0].name = QStringLiteral("kept");
    eventCount = 1;
    load();
    EXPECT_EQ(eventCount, 1);
    EXPECT_EQ(events[0].name, "kept");
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(QFile::exists(path("events.xml.bad")));
}

TEST_F(ScheduleFiles, DamagedFilesGiveTheMessageKeepWhatWasReadAndACopy)
{
    // The count afterwards shows how far the load came. While the number itself cannot be read the
    // old 5 stays; once it is read it becomes the count, even if an event then fails. So three
    // declared events with event2 missing leave a count of 3 with E1 at the start, and -3 becomes
    // 0.
    struct Case {
        const char* what;
        QByteArray text;
        int eventCount; // afterwards; the value before is 5
        int eventsRead; // complete events at the start of the table
    };
    const Case cases[] = {
        {"not XML", "this is not <xml", 5, 0},
        {"empty file", "", 5, 0},
        {"another root", "<Config><events number=\"1\"/></Config>", 5, 0},
        {"no events element", "<Scheduler>" + eventElement(1) + "</Scheduler>", 5, 0},
        {"number is text", "<Scheduler><events number=\"many\"/></Scheduler>", 5, 0},
        {"number too big for an integer", "<Scheduler><events number=\"99999999999999\"/></Scheduler>", 5, 0},
        {"negative number", "<Scheduler><events number=\"-3\"/></Scheduler>", 0, 0},
        {"event element missing",
            "<Scheduler><events number=\"3\"/>" + eventElement(1) + eventElement(3) + "</Scheduler>", 3, 1},
        {"31 February",
            "<Scheduler><events number=\"3\"/>" + eventElement(1) + eventElement(2, "", "31-02-17") + eventElement(3) +
                "</Scheduler>",
            3, 1},
        {"date in another form",
            "<Scheduler><events number=\"2\"/>" + eventElement(1) + eventElement(2, "", "2017-07-03") + "</Scheduler>",
            2, 1},
        {"repeat is text",
            "<Scheduler><events number=\"1\"/>" + eventElement(1).replace("repeat=\"0\"", "repeat=\"weekly\"") +
                "</Scheduler>",
            1, 0},
        {"hour 25",
            "<Scheduler><events number=\"1\"/>" + eventElement(1).replace("10:00:00", "25:00:00") + "</Scheduler>", 1,
            0},
        {"day flag missing",
            "<Scheduler><events number=\"1\"/>" + eventElement(1).replace("day7=\"false\"", "") + "</Scheduler>", 1, 0},
    };
    for (const Case& c : cases) {
        write(c.text);
        // The copy of the case before is removed and the table, count and messages are reset, so
        // that whatever is found after the load comes from this case.
        QFile::remove(path("events.xml.bad"));
        events = EventTable{};
        eventCount = 5;
        messages.shown.clear();
        load();
        ASSERT_EQ(messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(messages.shown[0].text, kLoadError) << c.what;
        EXPECT_EQ(messages.shown[0].icon, UserMessages::Icon::Information);
        // The copy must match byte for byte, so that nothing the user had in the file is lost.
        EXPECT_EQ(read(path("events.xml.bad")), c.text) << c.what;
        EXPECT_EQ(eventCount, c.eventCount) << c.what;
        for (int p = 0; p < c.eventsRead; ++p)
            EXPECT_EQ(events[static_cast<std::size_t>(p)].name, "E" + QString::number(p + 1)) << c.what;
        EXPECT_TRUE(QFile::exists(path())) << "the file stays in place: " << c.what;
    }
}

TEST_F(ScheduleFiles, EntityTricksNeitherExplodeNorReadOtherFiles)
{
    // Ten entities, where a0 is ten letters and the others repeat the one before ten times: a1 is
    // 100 letters, a2 is 1000, and a9 would be ten thousand million. The load must give up with
    // its usual message instead of expanding that into the event's name.
    QByteArray bomb = "<!ENTITY a0 \"aaaaaaaaaa\">";
    for (int level = 1; level < 10; ++level) {
        bomb += "<!ENTITY a" + QByteArray::number(level) + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += "&a" + QByteArray::number(level - 1) + ";";
        bomb += "\">";
    }
    write("<?xml version=\"1.0\"?><!DOCTYPE s [" + bomb + "]><Scheduler><events number=\"1\"/>" +
        eventElement(1).replace("name=\"E1\"", "name=\"&a9;\"") + "</Scheduler>");
    load();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, kLoadError);

    // The second trick is an external entity that names a real file, in the test's own folder.
    // Whether the load then complains is left open; what matters is that the file's text does not
    // end up in the event's name.
    QFile secret(path("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    messages.shown.clear();
    write("<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY x SYSTEM \"file://" + QFile::encodeName(path("secret.txt")) +
        "\">]><Scheduler><events number=\"1\"/>" + eventElement(1).replace("name=\"E1\"", "name=\"&x;\"") +
        "</Scheduler>");
    load();
    EXPECT_FALSE(events[0].name.contains(QLatin1String("secret")));
}

TEST_F(ScheduleFiles, HalfReadEventKeepsItsFirstFields)
{
    // The name and start time are stored before the bad stop time is met, so they stay in the
    // table, and the count is still the declared 1.
    write("<Scheduler><events number=\"1\"/><event1 name=\"Half\" starttime=\"10:00:00\" stoptime=\"oops\"/>"
          "</Scheduler>");
    load();
    EXPECT_EQ(events[0].name, "Half");
    EXPECT_EQ(events[0].startTime, timeOfDay(10, 0));
    EXPECT_EQ(eventCount, 1);
    EXPECT_EQ(messages.shown.size(), 1u);
}

TEST_F(ScheduleFiles, MoreThanTheTableHoldsReadsTheFirstHundred)
{
    // 101 is the first number past the limit and 10000 lies far beyond it. Both must stop at
    // kMaxEvents, with the message and the copy, and without writing past the table.
    for (const int count : {101, 10000}) {
        const QByteArray text = eventsFile(count, count);
        write(text);
        messages.shown.clear();
        load();
        EXPECT_EQ(eventCount, kMaxEvents) << count;
        // Elements count from 1 and the table from 0, so the last slot, 99, holds E100.
        EXPECT_EQ(events[99].name, "E100");
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, kLoadError);
        EXPECT_EQ(read(path("events.xml.bad")), text);
    }
    // Saving limits the count as well: asked for 150, it writes 100 both as the declared number
    // and as elements.
    saveEvents(path(), events, 150);
    const QByteArray saved = read(path());
    EXPECT_TRUE(saved.contains("<events number=\"100\"/>"));
    EXPECT_TRUE(saved.contains("<event100 "));
    EXPECT_FALSE(saved.contains("<event101 "));
}

TEST_F(ScheduleFiles, DamagedFileSurvivesTheNextSave)
{
    // The file breaks off inside event2. Loading sets the copy aside, so when the save then
    // replaces the original, the user's text still exists in the .bad file.
    const QByteArray damaged = "<Scheduler><events number=\"2\"/>" + eventElement(1) + "<event2 name=";
    write(damaged);
    load();
    saveEvents(path(), events, eventCount);
    EXPECT_NE(read(path()), damaged);
    EXPECT_EQ(read(path("events.xml.bad")), damaged);
}

TEST_F(ScheduleFiles, SaveFailureRaises)
{
    // The folder in the path does not exist, so neither file can be created, and the caller must
    // learn of it through the exception.
    EXPECT_THROW(saveEvents(folder.filePath(QStringLiteral("missing/events.xml")), events, 1), SettingsSaveError);
    EXPECT_THROW(
        saveNames(folder.filePath(QStringLiteral("missing/names.xml")), {QStringLiteral("x")}), SettingsSaveError);
}

TEST(ScheduleTimes, ReadsOurFormAndLocaleLongTimes)
{
    struct Case {
        QString text;
        QTime time; // invalid: refused
    };
    // Afternoon markers may stand before or after the time and add twelve hours: 2:05:07 PM is
    // 14:05:07. Twelve is the exception, with 12:00:00 AM as 0:00 and 12:30:00 PM as 12:30. An
    // hour of 13 with PM is refused, as are a fourth number, a three-digit hour and words left
    // over at the end. Seconds may be missing and count as zero.
    const Case cases[] = {
        {"14:05:00", QTime(14, 5, 0)},
        {"00:00:00", QTime(0, 0, 0)},
        {"23:59:59", QTime(23, 59, 59)},
        {"2:05:07 PM", QTime(14, 5, 7)},
        {"02:05:07 pm", QTime(14, 5, 7)},
        {"12:00:00 AM", QTime(0, 0, 0)},
        {"12:30:00 PM", QTime(12, 30, 0)},
        {"11:59:59 AM", QTime(11, 59, 59)},
        {"PM 2:05:07", QTime(14, 5, 7)},
        {"2:05:07 p.m.", QTime(14, 5, 7)},
        {"14.05.07", QTime(14, 5, 7)},
        {"\uC624\uD6C4 2:05:07", QTime(14, 5, 7)},
        {"\u5348\u5F8C 2:05:07", QTime(14, 5, 7)},
        {"14:05", QTime(14, 5, 0)},
        {" 9:05:00 ", QTime(9, 5, 0)},
        {"", QTime()},
        {"abc", QTime()},
        {"25:00:00", QTime()},
        {"10:60:00", QTime()},
        {"13:00:00 PM", QTime()},
        {"1:2:3:4", QTime()},
        {"100:00:00", QTime()},
        {"10:00:00 tomorrow", QTime()},
    };
    for (const Case& c : cases) {
        const auto time = parseScheduleTime(c.text);
        if (c.time.isValid()) {
            ASSERT_TRUE(time.has_value()) << c.text.toStdString();
            EXPECT_EQ(*time, c.time) << c.text.toStdString();
        } else {
            EXPECT_FALSE(time.has_value()) << c.text.toStdString();
        }
    }
}

TEST(ScheduleTimes, LocaleLongTimeFormatsReadBack)
{
    const QTime time(14, 5, 7);
    for (const auto language :
        {QLocale::English, QLocale::German, QLocale::Finnish, QLocale::Korean, QLocale::Spanish, QLocale::Japanese}) {
        // The locale is made from the language alone, so Qt picks the territory and with it the
        // time format.
        const QLocale locale(language);
        // Stored times carry no zone; Qt's long format may name one.
        QString format = locale.timeFormat(QLocale::LongFormat);
        // In a Qt time format t stands for the time zone. Taking it out can leave a space at the
        // end, which trimmed() removes.
        format.remove(QLatin1Char('t'));
        const QString text = locale.toString(time, format.trimmed());
        // The text is parsed while its locale is the default one, as it would be for a user of
        // that language.
        QLocale::setDefault(locale);
        const auto parsed = parseScheduleTime(text);
        // The default locale is shared by the whole process. It is set back before the assertions,
        // because a failed ASSERT returns at once and would leave the foreign locale to the tests
        // that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(parsed.has_value()) << text.toStdString();
        EXPECT_EQ(*parsed, time) << text.toStdString();
    }
}

TEST(ScheduleTimes, DatesAreDayMonthTwoDigitYear)
{
    // The second argument is the current year, which settles the century of a two-digit year. With
    // 2026, 75 becomes 2075, 49 years ahead, while 76 would be 50 ahead and so becomes 1976. A
    // year of four digits is taken as it stands.
    EXPECT_EQ(parseScheduleDate(QStringLiteral("03-07-17"), 2026), QDate(2017, 7, 3));
    EXPECT_EQ(parseScheduleDate(QStringLiteral("3-7-17"), 2026), QDate(2017, 7, 3));
    EXPECT_EQ(parseScheduleDate(QStringLiteral("29-02-24"), 2026), QDate(2024, 2, 29));
    EXPECT_EQ(parseScheduleDate(QStringLiteral("01-01-75"), 2026), QDate(2075, 1, 1));
    EXPECT_EQ(parseScheduleDate(QStringLiteral("01-01-76"), 2026), QDate(1976, 1, 1));
    EXPECT_EQ(parseScheduleDate(QStringLiteral("01-01-2017"), 2026), QDate(2017, 1, 1));
    // 2025 is not a leap year, so 29 February is refused here although the same day in 2024 is
    // accepted above.
    for (const char* bad : {"31-02-17", "29-02-25", "00-01-17", "01-13-17", "03/07/17", "2017-07-03", "", "x"})
        EXPECT_FALSE(parseScheduleDate(QLatin1String(bad), 2026).has_value()) << bad;
    // The time in the date is ignored: 22:00 on 3 July still gives 03-07-17.
    EXPECT_EQ(scheduleDateText(toOleDate(QDateTime(QDate(2017, 7, 3), QTime(22, 0)))), "03-07-17");
    EXPECT_EQ(scheduleTimeText(timeOfDay(9, 5, 7)), "09:05:07");
}

TEST_F(ScheduleFiles, NamesRoundTripInOrderWithDuplicates)
{
    // The list has a duplicate, characters that XML must escape and an empty entry at the end.
    // None may be dropped, since the position of a name is its number in the file.
    const QStringList names{
        QStringLiteral("YY-MM-DD"), QStringLiteral("EVENT <&> \"x\""), QStringLiteral("YY-MM-DD"), QString()};
    saveNames(path("names.xml"), names);
    const QByteArray text = read(path("names.xml"));
    EXPECT_TRUE(text.contains("<options number=\"4\"/>"));
    // Names are numbered from 0, unlike events, which start at 1.
    EXPECT_TRUE(text.contains("<name0 string=\"YY-MM-DD\"/>"));
    // Loading appends to the list it is given, so the entry already there must stay in front.
    QStringList loaded{QStringLiteral("already there")};
    loadNames(path("names.xml"), loaded, messages);
    EXPECT_EQ(loaded, QStringList{QStringLiteral("already there")} + names);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(ScheduleFiles, DamagedNamesFileKeepsWhatWasRead)
{
    struct Case {
        const char* what;
        QByteArray text;
        QStringList names;
        bool message;
    };
    // Names are looked up by their number, not by their place in the file, so name1 before name0
    // still gives A, B. A negative number means no names and is no error. With the huge number,
    // reading ends at the missing name1: A is kept and the message shown, instead of two thousand
    // million lookups.
    const Case cases[] = {
        {"name1 missing", "<Auto-names><options number=\"2\"/><name0 string=\"A\"/></Auto-names>", {"A"}, true},
        {"two in order", "<Auto-names><options number=\"2\"/><name1 string=\"B\"/><name0 string=\"A\"/></Auto-names>",
            {"A", "B"}, false},
        {"not XML", "<Auto-names><options", {}, true},
        {"another root", "<Scheduler/>", {}, true},
        {"number is text", "<Auto-names><options number=\"x\"/></Auto-names>", {}, true},
        {"no options", "<Auto-names><name0 string=\"A\"/></Auto-names>", {}, true},
        {"negative number", "<Auto-names><options number=\"-2\"/><name0 string=\"A\"/></Auto-names>", {}, false},
        {"huge number", "<Auto-names><options number=\"2000000000\"/><name0 string=\"A\"/></Auto-names>", {"A"}, true},
    };
    for (const Case& c : cases) {
        write(c.text, "names.xml");
        // A copy left by the case before would otherwise be taken for this one's.
        QFile::remove(path("names.xml.bad"));
        messages.shown.clear();
        QStringList names;
        loadNames(path("names.xml"), names, messages);
        EXPECT_EQ(names, c.names) << c.what;
        ASSERT_EQ(messages.shown.size(), c.message ? 1u : 0u) << c.what;
        // The copy is checked for the cases that give a message; the others count as read in full.
        if (c.message) {
            EXPECT_EQ(messages.shown[0].text, kNamesError);
            EXPECT_EQ(read(path("names.xml.bad")), c.text) << c.what << ": the user's expressions are set aside";
        }
    }
}

} // namespace
