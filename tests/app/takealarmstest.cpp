#include "app/takealarms.h"
#include "app/busservice.h"
#include "notices/desktopnotifier.h"
#include "notices/noticeboard.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/notificationserver.h"
#include "support/privatebus.h"
#include "support/ringfeed.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

using namespace aurevant;

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr int kBlockFrames = kRate / 10;

// What a script on the session bus hears of the program's Alarm signal.
class AlarmListener : public QObject {
    Q_OBJECT
public:
    std::vector<std::pair<QString, QString>> heard;
public slots:
    void alarm(const QString& kind, const QString& text) { heard.emplace_back(kind, text); }
};

QString timeText(const QDateTime& when)
{
    return QLocale().toString(when.time(), QLocale::LongFormat);
}

std::vector<std::int16_t> block(std::int16_t level)
{
    return std::vector<std::int16_t>(std::size_t{kBlockFrames} * 2, level);
}

// The alarms as the program puts them together, with the notification server and a listener of
// the bus signal on a private bus: every alarm is checked in the three places it is told.
class TakeAlarmsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
        ASSERT_TRUE(notifications.serve(bus.connect(QStringLiteral("server"))));
        notifier = std::make_unique<DesktopNotifier>(bus.connect(QStringLiteral("client")));
        board.setDesktopNotifier(notifier.get(), [] { return true; });
        service = std::make_unique<BusService>(bus.connect(QStringLiteral("service")));
        QString error;
        ASSERT_EQ(service->claim(&error), BusService::Claim::Claimed) << error.toStdString();
        listenerBus = bus.connect(QStringLiteral("listener"));
        ASSERT_TRUE(listenerBus.connect(
            kBusName, kBusPath, kBusInterface, QStringLiteral("Alarm"), &listener, SLOT(alarm(QString, QString))));
    }

    void makeAlarms(TakeAlarms::Inputs inputs)
    {
        if (!inputs.noAudioSince)
            inputs.noAudioSince = [] { return std::optional<QDateTime>(); };
        if (!inputs.scheduledEnd)
            inputs.scheduledEnd = [] { return std::optional<QDateTime>(); };
        alarms = std::make_unique<TakeAlarms>(board, clock, std::move(inputs));
        QObject::connect(alarms.get(), &TakeAlarms::alarmRaised, service.get(), &BusService::tellAlarm);
        QObject::connect(
            alarms.get(), &TakeAlarms::alarmRaised, [this](const QString& kind, const QString&) { raised << kind; });
    }

    // Waits until the notification server and the listener have had `count` each.
    void waitForBus(std::size_t notified, std::size_t heard)
    {
        QDeadlineTimer patience(5000);
        while ((notifications.received.size() < notified || listener.heard.size() < heard) && !patience.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        // Nothing more on the way.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        ASSERT_EQ(notifications.received.size(), notified);
        ASSERT_EQ(listener.heard.size(), heard);
    }

    // The newest notice as the notice line, the desktop and the bus got it.
    void expectTold(const QString& kind, const QString& caption, const QString& text)
    {
        ASSERT_FALSE(board.notices().empty());
        EXPECT_EQ(board.notices().front().caption, caption);
        EXPECT_EQ(board.notices().front().text, text);
        QString plain = text;
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        ASSERT_FALSE(notifications.received.empty());
        EXPECT_EQ(notifications.received.back().summary, caption);
        EXPECT_EQ(notifications.received.back().body, plain);
        ASSERT_FALSE(listener.heard.empty());
        EXPECT_EQ(listener.heard.back().first, kind);
        EXPECT_EQ(listener.heard.back().second, plain);
    }

    PrivateBus bus;
    NotificationServer notifications;
    std::unique_ptr<DesktopNotifier> notifier;
    std::unique_ptr<BusService> service;
    QDBusConnection listenerBus{QString()};
    AlarmListener listener;
    NoticeBoard board;
    FakeClock clock;
    std::unique_ptr<TakeAlarms> alarms;
    QStringList raised;
};

// A real recorder on its thread, fed through its ring, and told through the notices as the program does.
class RecordedTakeAlarms : public TakeAlarmsTest {
protected:
    void SetUp() override
    {
        TakeAlarmsTest::SetUp();
        config.outputFolder = dir.path();
        config.autoName = true;
        config.codec = 0;
        config.silenceAlarmMinutes = 1;
        controller = std::make_unique<RecordingController>(config, view, noticeMessages, clock);
        controller->setRecordingFormat(makePcmFormat(kRate, 2));
        feed = std::make_unique<RingFeed>(*controller);
        TakeAlarms::Inputs inputs;
        inputs.facts = [this] { return controller->facts(); };
        // The disk is not what these tests look at: its check every few seconds finds nothing.
        inputs.freeBytes = [](const QString&) { return std::optional<std::int64_t>(); };
        makeAlarms(std::move(inputs));
        controller->setEventSeen([this](const RecorderEvent& event) { alarms->recorderTold(event); });
    }
    void TearDown() override
    {
        if (controller)
            controller->finishRecording();
    }
    // One tenth of a second of audio, which the wall clock follows.
    void deliver(std::int16_t level)
    {
        clock.advanceMs(100);
        const std::vector<std::int16_t> samples = block(level);
        (*feed)(samples.data(), static_cast<int>(samples.size() * sizeof(std::int16_t)));
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir;
    Config config;
    FakeRecordingView view;
    NoticeMessages noticeMessages{board};
    std::unique_ptr<RecordingController> controller;
    std::unique_ptr<RingFeed> feed;
};

struct SilenceCase {
    const char* name;
    bool vox;
    int minutes;
    // Silent blocks after which the alarm comes; 0 for none in 70 seconds.
    int alarmAfterBlocks;
};

void PrintTo(const SilenceCase& c, std::ostream* out)
{
    *out << c.name;
}

class SilenceAlarm : public RecordedTakeAlarms, public testing::WithParamInterface<SilenceCase> { };

// Counted in the audio the recorder handled: the alarm comes with the block that completes the set
// time of silence (−60 dBFS is a peak of 32), once, and again only after sound came back and went.
// VOX listening for sound is quiet by design and never raises it.
TEST_P(SilenceAlarm, ComesOnceAfterTheSetTimeOfSilentAudio)
{
    const SilenceCase& c = GetParam();
    config.vox = c.vox;
    config.threshold = 1000;
    config.silenceAlarmMinutes = c.minutes;
    controller->start();
    deliver(8000);
    const QDateTime silenceBegan = clock.now();
    const int watched = c.alarmAfterBlocks ? c.alarmAfterBlocks : 700;
    for (int i = 1; i <= watched - 1; ++i) {
        deliver(i % 2 ? 32 : -32);
        ASSERT_TRUE(raised.isEmpty()) << "after " << i << " silent blocks";
    }
    deliver(0);
    if (!c.alarmAfterBlocks) {
        EXPECT_TRUE(raised.isEmpty());
        ASSERT_NO_FATAL_FAILURE(waitForBus(0, 0));
        return;
    }
    ASSERT_EQ(raised, QStringList{QStringLiteral("silence")});
    for (int i = 0; i < 100; ++i)
        deliver(0);
    EXPECT_EQ(raised.size(), 1) << "told again within one silent stretch";
    ASSERT_NO_FATAL_FAILURE(waitForBus(1, 1));
    const QString file = controller->currentFile();
    expectTold(QStringLiteral("silence"), QStringLiteral("The recording is silent"),
        QStringLiteral("Nothing above -60 dBFS has come since %1.\r\nFile: \"%2\"").arg(timeText(silenceBegan), file));

    // A block just above −60 dBFS is sound.
    deliver(33);
    const QDateTime again = clock.now();
    for (int i = 1; i <= c.alarmAfterBlocks - 1; ++i)
        deliver(0);
    EXPECT_EQ(raised.size(), 1);
    deliver(0);
    EXPECT_EQ(raised.size(), 2);
    ASSERT_NO_FATAL_FAILURE(waitForBus(2, 2));
    expectTold(QStringLiteral("silence"), QStringLiteral("The recording is silent"),
        QStringLiteral("Nothing above -60 dBFS has come since %1.\r\nFile: \"%2\"").arg(timeText(again), file));
}

INSTANTIATE_TEST_SUITE_P(Takes, SilenceAlarm,
    testing::Values(SilenceCase{"OneMinute", false, 1, 600}, SilenceCase{"VoxListening", true, 1, 0},
        SilenceCase{"Never", false, 0, 0}),
    [](const testing::TestParamInfo<SilenceCase>& param) { return std::string(param.param.name); });

// Audio lost at a change of the output is told once, with the recorder's notice naming the file,
// and on the bus.
TEST_F(RecordedTakeAlarms, LostAudioIsToldOnceWithItsFile)
{
    controller->start();
    for (int i = 0; i < 10; ++i)
        deliver(8000);
    const QDateTime lostAt = clock.now();
    feed->ring().addMissing(std::uint64_t{kRate} / 2 * 4, steadyClockMs(), AudioRing::Gap::Cause::OutputChange);
    deliver(8000);
    deliver(8000);
    ASSERT_EQ(raised, QStringList{QStringLiteral("loss")});
    ASSERT_NO_FATAL_FAILURE(waitForBus(1, 1));
    const QString file = controller->currentFile();
    ASSERT_EQ(board.notices().size(), 1u);
    EXPECT_EQ(board.notices().front().caption, QStringLiteral("Audio was lost"));
    EXPECT_TRUE(board.notices().front().text.endsWith(QStringLiteral("\r\nFile: \"%1\"").arg(file)))
        << board.notices().front().text.toStdString();
    EXPECT_EQ(notifications.received.back().summary, QStringLiteral("Audio was lost"));
    EXPECT_EQ(listener.heard.back().first, QStringLiteral("loss"));
    // The loss began within the clock's last step.
    const QString told = listener.heard.back().second;
    EXPECT_TRUE(told ==
            QStringLiteral("About 0.5 seconds of audio were lost at %1.\nFile: \"%2\"").arg(timeText(lostAt), file) ||
        told ==
            QStringLiteral("About 0.5 seconds of audio were lost at %1.\nFile: \"%2\"")
                .arg(timeText(lostAt.addMSecs(100)), file))
        << told.toStdString();
}

struct DiskCase {
    const char* name;
    std::int64_t roomSeconds; // at the file's rate
    std::optional<int> endInSeconds;
    bool alarm;
    const char* text;
};

void PrintTo(const DiskCase& c, std::ostream* out)
{
    *out << c.name;
}

class DiskAlarm : public TakeAlarmsTest, public testing::WithParamInterface<DiskCase> { };

// The free space of the file's folder, asked on a pool thread, against the bytes the file took per
// second of its audio: less than ten minutes of room, or not enough for the scheduled end, is told
// once for the take.
TEST_P(DiskAlarm, ToldWhenTheRoomDoesNotLast)
{
    const DiskCase& c = GetParam();
    // An MP3 file of 128 kbit/s, a minute in.
    constexpr std::int64_t kBytesPerSecond = 16000;
    RecorderFacts facts;
    facts.status = RecorderStatus::Recording;
    facts.writing = true;
    facts.currentFile = QStringLiteral("/srv/recordings/show.mp3");
    facts.rate = kRate;
    facts.partFrames = std::int64_t{kRate} * 60;
    facts.takeFrames = facts.partFrames;
    facts.totalBytes = kBytesPerSecond * 60;
    const QDateTime end = clock.now().addSecs(c.endInSeconds.value_or(0));
    QStringList asked;
    TakeAlarms::Inputs inputs;
    inputs.facts = [&facts] { return facts; };
    inputs.scheduledEnd = [&] { return c.endInSeconds ? std::optional(end) : std::nullopt; };
    inputs.freeBytes = [&c](const QString&) { return std::optional(c.roomSeconds * kBytesPerSecond + 100); };
    makeAlarms(std::move(inputs));

    for (int check = 0; check < 3; ++check) {
        alarms->checkDisk();
        QDeadlineTimer patience(5000);
        while (alarms->diskQuestionOpen() && !patience.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(alarms->diskQuestionOpen());
    }
    if (!c.alarm) {
        EXPECT_TRUE(raised.isEmpty());
        ASSERT_NO_FATAL_FAILURE(waitForBus(0, 0));
        return;
    }
    EXPECT_EQ(raised, QStringList{QStringLiteral("disk")});
    ASSERT_NO_FATAL_FAILURE(waitForBus(1, 1));
    expectTold(QStringLiteral("disk"), QStringLiteral("The disk is filling up"),
        (c.endInSeconds ? QString::fromUtf8(c.text).arg(timeText(clock.now()), timeText(end))
                        : QString::fromUtf8(c.text).arg(timeText(clock.now()))) +
            QStringLiteral("\r\nFile: \"/srv/recordings/show.mp3\""));

    // A new take is told again.
    facts.writing = false;
    alarms->checkDisk();
    facts.writing = true;
    alarms->checkDisk();
    QDeadlineTimer patience(5000);
    while (alarms->diskQuestionOpen() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(raised.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Room, DiskAlarm,
    testing::Values(DiskCase{"PlentyWithoutEnd", 3600, std::nullopt, false, ""},
        DiskCase{"UnderTenMinutes", 599, std::nullopt, true,
            "Since %1 the free space in \"/srv/recordings\" holds only 0:09:59 more of the recording at its present "
            "rate."},
        DiskCase{"TenMinutes", 600, std::nullopt, false, ""},
        DiskCase{"ShortOfTheScheduledEnd", 1800, 1900, true,
            "Since %1 the free space in \"/srv/recordings\" holds only 0:30:00 more of the recording at its present "
            "rate: not enough for the scheduled end at %2."},
        DiskCase{"EnoughForTheScheduledEnd", 1800, 1700, false, ""}),
    [](const testing::TestParamInfo<DiskCase>& param) { return std::string(param.param.name); });

// A folder whose free space takes long to find holds up neither the window's thread nor a later
// check: one question at a time, answered when it comes.
TEST_F(TakeAlarmsTest, ASlowDiskIsAskedOnceAndNeverWaitedFor)
{
    RecorderFacts facts;
    facts.writing = true;
    facts.currentFile = QStringLiteral("/mnt/slow/show.wav");
    facts.rate = kRate;
    facts.partFrames = std::int64_t{kRate} * 60;
    facts.totalBytes = std::int64_t{kRate} * 4 * 60;
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto asked = std::make_shared<std::atomic<int>>(0);
    TakeAlarms::Inputs inputs;
    inputs.facts = [&facts] { return facts; };
    inputs.freeBytes = [released, asked](const QString& folder) {
        ++*asked;
        released.wait_for(std::chrono::seconds(10));
        return folder == QLatin1String("/mnt/slow") ? std::optional<std::int64_t>(kRate * 4 * 60)
                                                    : std::optional<std::int64_t>();
    };
    makeAlarms(std::move(inputs));

    alarms->checkDisk();
    EXPECT_TRUE(alarms->diskQuestionOpen());
    QDeadlineTimer patience(5000);
    while (*asked == 0 && !patience.hasExpired())
        QThread::msleep(1);
    alarms->checkDisk();
    QCoreApplication::processEvents();
    EXPECT_EQ(*asked, 1);
    EXPECT_TRUE(raised.isEmpty());
    release->set_value();
    while (alarms->diskQuestionOpen() && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(*asked, 1);
    EXPECT_EQ(raised, QStringList{QStringLiteral("disk")}) << "a minute of room";
}

// The window's "No audio" while a take runs is told once for each time it shows.
TEST_F(TakeAlarmsTest, ASourceThatStoppedDeliveringIsToldOnceEachTime)
{
    RecorderFacts facts;
    std::optional<QDateTime> noAudioSince;
    TakeAlarms::Inputs inputs;
    inputs.facts = [&facts] { return facts; };
    inputs.noAudioSince = [&noAudioSince] { return noAudioSince; };
    inputs.freeBytes = [](const QString&) { return std::optional<std::int64_t>(); };
    makeAlarms(std::move(inputs));

    noAudioSince = clock.now();
    alarms->checkSource();
    EXPECT_TRUE(raised.isEmpty()) << "no take runs";
    noAudioSince.reset();
    alarms->checkSource();

    facts.writing = true;
    facts.currentFile = QStringLiteral("/srv/recordings/lecture.wav");
    alarms->checkSource();
    EXPECT_TRUE(raised.isEmpty());
    const QDateTime first = clock.now().addSecs(-2);
    noAudioSince = first;
    alarms->checkSource();
    clock.advanceMs(5000);
    alarms->checkSource();
    ASSERT_EQ(raised, QStringList{QStringLiteral("source")});
    ASSERT_NO_FATAL_FAILURE(waitForBus(1, 1));
    expectTold(QStringLiteral("source"), QStringLiteral("No audio"),
        QStringLiteral("No audio has come from the source since %1.\r\nFile: \"/srv/recordings/lecture.wav\"")
            .arg(timeText(first)));

    noAudioSince.reset();
    alarms->checkSource();
    noAudioSince = clock.now();
    alarms->checkSource();
    EXPECT_EQ(raised.size(), 2);
}

} // namespace

#include "takealarmstest.moc"
