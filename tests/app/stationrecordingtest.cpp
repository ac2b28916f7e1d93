// A station chosen as the source, recorded from the window's commands: the station's stream goes
// to the output folder as it is sent, the capture records nothing, and the window, --status and
// the bus tell the station's file.
#include "app/application.h"
#include "app/busservice.h"
#include "app/remotecontrol.h"
#include "controls/digittimedisplay.h"
#include "controls/fadebutton.h"
#include "controls/skinnedlabel.h"
#include "fakeaudiosource.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/visualrefresh.h"
#include "recording/recordingcontroller.h"
#include "scheduler/schedulerengine.h"
#include "settings/config.h"
#include "settings/scheduledevent.h"
#include "settings/settingsfile.h"
#include "stream/icecastserver.h"
#include "support/fakes.h"
#include "support/privatebus.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// Runs ffprobe on the file and returns its codec name alone: the options drop section wrappers and
// keys, so an MP3 gives just "mp3" once the line end is trimmed. If ffprobe cannot be started or
// cannot read the file, the result is empty and the comparison in the test fails.
QString codecOf(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
    ffprobe.waitForFinished(10000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

// Runs the whole application against a live Icecast server, with a fake clock and a fake capture
// source in place of the real ones. Station data therefore arrives in real time and has to be
// waited for, while elapsed time and the schedule move only when a test moves m_clock.
class StationRecordingTest : public testing::Test {
protected:
    // The order matters: the server must be up before its address goes into the settings, and the
    // settings must be on disk before the application starts. XDG_CONFIG_HOME is set before the
    // data folder is asked for, which keeps the test out of the user's own settings.
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start()) << m_server.errorLog().toStdString();
        ASSERT_TRUE(m_server.startSource(QStringLiteral("/x.mp3"))) << m_server.errorLog().toStdString();
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
        Config stored;
        stored.outputFolder = m_output.path();
        stored.codec = 2;
        stored.autoName = true;
        stored.schedulerEnabled = true;
        stored.source.kind = SourceChoice::Kind::Stream;
        stored.source.url = m_server.url(QStringLiteral("/x.mp3"));
        QDir().mkpath(dataFolderPath());
        saveSettings(QStringLiteral("quorin.xml"), stored);

        ApplicationSeams seams;
        // The application gets ownership of the fake source; m_source only observes it and stays
        // null until the application asks for a source, hence the null checks in the tests before
        // deliver().
        seams.createSource = [this](UserMessages&) {
            auto fake = std::make_unique<FakeAudioSource>();
            // Waits for the recorder after a delivery, so a check of writing() straight afterwards
            // sees what became of the block. m_app is looked up when the hook runs, not when it is
            // set here, since the pointer is still empty at this point.
            fake->delivered = [this] { m_app->recorder().waitForRecorder(); };
            m_source = fake.get();
            return fake;
        };
        seams.messages = &m_messages;
        m_app = std::make_unique<Application>(m_clock, seams);
        ASSERT_TRUE(m_app->start());
    }

    template <typename T> T* child(const char* name) { return m_app->mainWindow().findChild<T*>(QLatin1String(name)); }
    // Gives bare file names, without the folder, so callers compare them with fileName() or put
    // the folder back with filePath(). Subfolders and hidden files are not listed.
    QStringList filesInOutput() const { return QDir(m_output.path()).entryList(QDir::Files); }

    IcecastServer m_server;
    QTemporaryDir m_configHome;
    QTemporaryDir m_output;
    FakeClock m_clock;
    RecordedMessages m_messages;
    FakeAudioSource* m_source = nullptr;
    // Declared last so that it is destroyed first: the application holds on to the clock and the
    // messages, and its station comes from the server, so these must outlive it.
    std::unique_ptr<Application> m_app;
};

TEST_F(StationRecordingTest, RecordTakesTheStationNotTheOutputAndStopFinishesIt)
{
    MainWindow& window = m_app->mainWindow();
    window.show();
    ASSERT_TRUE(m_app->runCommand(Command::Record));
    // What the output plays meanwhile is not recorded.
    ASSERT_NE(m_source, nullptr);
    m_source->deliver(1000, -2000);
    EXPECT_FALSE(m_app->recorder().writing());
    EXPECT_FALSE(m_app->recorder().armed());
    // The take starts without waiting for the station, so the first bytes are awaited here, in
    // real time.
    ASSERT_TRUE(waitUntil([&] { return window.stationFacts().bytes > 0; }, 15000));
    // The take's length follows the fake clock: 2500 ms is reached by this step, not by waiting,
    // and shows as 00:00:02 below because the half second is dropped.
    m_clock.advanceMs(2500);
    ASSERT_TRUE(waitUntil([&] { return window.stationFacts().elapsedMs >= 2500; }, 15000));
    // One copy serves all the comparisons below, so the labels, the tray and the status are held
    // against the same file name and byte count even though the station keeps sending.
    const StationFacts station = window.stationFacts();
    ASSERT_FALSE(station.file.isEmpty());
    EXPECT_EQ(QFileInfo(station.file).absolutePath(), QFileInfo(m_output.path()).absoluteFilePath());

    // The window shows the station's take as a recording of its own.
    window.visualRefresh().tick();
    EXPECT_EQ(child<SkinnedLabel>("statusLabel")->text(), QStringLiteral("Recording"));
    EXPECT_EQ(child<SkinnedLabel>("fileNameLabel")->toolTip(), station.file);
    EXPECT_EQ(
        child<SkinnedLabel>("fileNameLabel")->text(), QStringLiteral("File:  ") + QFileInfo(station.file).fileName());
    EXPECT_EQ(child<SkinnedLabel>("fileSizeLabel")->text(), fileSizeText(station.bytes));
    EXPECT_EQ(child<DigitTimeDisplay>("timeDisplay")->text(), QStringLiteral("00:00:02"));
    EXPECT_EQ(window.trayToolTip(),
        QStringLiteral("Aurevant: Recording\n") + QFileInfo(station.file).fileName() + QStringLiteral("\n00:00:02"))
        << window.trayToolTip().toStdString();
    // A station's take can only be stopped: pause and mark are off, and a second Record is refused
    // rather than starting another take beside the first.
    EXPECT_FALSE(child<FadeButton>("startButton")->buttonEnabled());
    EXPECT_TRUE(child<FadeButton>("stopButton")->buttonEnabled());
    EXPECT_FALSE(child<FadeButton>("pauseButton")->buttonEnabled());
    EXPECT_FALSE(m_app->isCommandEnabled(Command::Mark));
    EXPECT_FALSE(m_app->runCommand(Command::Record));

    // --status and the bus read the same.
    RemoteControl control(*m_app);
    const RemoteStatus status = control.status();
    EXPECT_EQ(status.state, QStringLiteral("Recording"));
    EXPECT_EQ(status.file, station.file);
    EXPECT_GT(status.sizeBytes, 0);
    EXPECT_EQ(status.lengthSeconds, 2);
    EXPECT_TRUE(statusLines(status).contains(QStringLiteral("File: ") + station.file))
        << statusLines(status).toStdString();

    ASSERT_TRUE(m_app->runCommand(Command::Stop));
    // Stopping has two stages. recording goes false as soon as Stop is asked, while active() stays
    // true until the file is finished, so the folder may be examined only after the wait below.
    EXPECT_FALSE(m_app->stationFacts().recording);
    ASSERT_TRUE(waitUntil([&] { return !m_app->stationFacts().active(); }, 15000));
    EXPECT_EQ(child<SkinnedLabel>("statusLabel")->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(m_app->isCommandEnabled(Command::Record));
    EXPECT_FALSE(m_app->isCommandEnabled(Command::Stop));
    EXPECT_EQ(control.status().state, QStringLiteral("Ready"));

    // Only the station's file, whole, and nothing of the capture.
    m_source->deliver(1000, -2000);
    EXPECT_FALSE(m_app->recorder().writing());
    const QStringList files = filesInOutput();
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QDir(m_output.path()).filePath(files.front()), station.file);
    EXPECT_EQ(codecOf(station.file), QStringLiteral("mp3"));
    // The byte count was copied in the middle of the take, so the finished file may be larger but
    // never smaller.
    EXPECT_GE(QFileInfo(station.file).size(), station.bytes);
}

// The file begins before the station's first title comes and is renamed after it: the window
// and the status name it as it is now.
TEST_F(StationRecordingTest, TheFileRenamedAfterTheFirstTitleIsTheOneShown)
{
    ASSERT_TRUE(m_server.setTitle(QStringLiteral("/x.mp3"), QStringLiteral("Alpha Artist - First Song")));
    MainWindow& window = m_app->mainWindow();
    ASSERT_TRUE(m_app->runCommand(Command::Record));
    const QString titled = QDir(m_output.path()).filePath(QStringLiteral("Alpha Artist - First Song.mp3"));
    // The name changes some time after the start, when the title has come in, so the test waits
    // for the path itself and not just for bytes.
    ASSERT_TRUE(waitUntil([&] { return window.stationFacts().file == titled; }, 15000))
        << window.stationFacts().file.toStdString();
    EXPECT_EQ(child<SkinnedLabel>("fileNameLabel")->toolTip(), titled);
    RemoteControl control(*m_app);
    EXPECT_EQ(control.status().file, titled);

    ASSERT_TRUE(m_app->runCommand(Command::Stop));
    ASSERT_TRUE(waitUntil([&] { return !m_app->stationFacts().active(); }, 15000));
    // A single entry shows that the file was renamed and not copied: nothing is left under the
    // earlier name.
    EXPECT_EQ(filesInOutput(), QStringList{QFileInfo(titled).fileName()});
    EXPECT_EQ(codecOf(titled), QStringLiteral("mp3"));
}

// A scheduled event with a station chosen records the station, not the output, and ends it at
// its end.
TEST_F(StationRecordingTest, AScheduledEventRecordsTheStationUntilItsEnd)
{
    const QDate day(2026, 12, 15);
    m_clock.set(QDateTime(day, QTime(20, 0)));
    ScheduledEvent event;
    event.name = QStringLiteral("Show");
    event.repeatMode = 1;
    event.startDate = toOleDate(QDateTime(day, QTime(20, 1)));
    event.stopDate = toOleDate(QDateTime(day, QTime(20, 2)));
    m_app->scheduler().addEvent(event);
    // Ten seconds into the event, which runs from 20:01 to 20:02. Setting the clock starts nothing
    // by itself in this test; the explicit checkSchedule() is what finds the event due.
    m_clock.set(QDateTime(day, QTime(20, 1, 10)));
    m_app->scheduler().checkSchedule();
    EXPECT_EQ(m_app->scheduler().runningEventName(), QStringLiteral("Show"));
    EXPECT_TRUE(m_app->stationFacts().recording);
    ASSERT_NE(m_source, nullptr);
    m_source->deliver(1000, -2000);
    EXPECT_FALSE(m_app->recorder().writing());
    ASSERT_TRUE(waitUntil([&] { return m_app->stationFacts().bytes > 0; }, 15000));
    // Read while the take is still running, to be compared with the folder's content after it has
    // ended.
    const QString file = m_app->stationFacts().file;

    // Ten seconds past the end. The same check clears the running event and asks the take to stop;
    // the file is finished later, so active() is awaited before the folder is read.
    m_clock.set(QDateTime(day, QTime(20, 2, 10)));
    m_app->scheduler().checkSchedule();
    EXPECT_TRUE(m_app->scheduler().runningEventName().isEmpty());
    EXPECT_FALSE(m_app->stationFacts().recording);
    ASSERT_TRUE(waitUntil([&] { return !m_app->stationFacts().active(); }, 15000));
    EXPECT_EQ(filesInOutput(), QStringList{QFileInfo(file).fileName()});
    EXPECT_EQ(codecOf(file), QStringLiteral("mp3"));
}

// On the session bus, as the command line sees it: Record records the station, Status tells
// its file and size, Stop answers once its file is finished.
TEST_F(StationRecordingTest, TheBusRecordsTheStationAndTellsItsFile)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
    RemoteControl control(*m_app);
    BusService service(bus.connect(QStringLiteral("program")));
    QString error;
    ASSERT_EQ(service.claim(&error), BusService::Claim::Claimed) << error.toStdString();
    service.serve(control);
    // Calls one method through a separate gdbus process and returns the reply as gdbus prints it,
    // a tuple in brackets such as "(true, '...')". The service answers from this thread's event
    // loop, so the wait has to keep that loop running; a blocking waitForFinished() would hold up
    // the very reply it waits for.
    const auto call = [&](const QString& method) {
        QProcess gdbus;
        gdbus.start(QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--address"), bus.address(), QStringLiteral("--dest"), kBusName,
                QStringLiteral("--object-path"), kBusPath, QStringLiteral("--method"),
                kBusInterface + QLatin1Char('.') + method});
        EXPECT_TRUE(waitUntil([&] { return gdbus.state() == QProcess::NotRunning; }, 20000));
        EXPECT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();
        return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    };

    const QString recorded = call(QStringLiteral("Record"));
    EXPECT_TRUE(recorded.startsWith(QStringLiteral("(true, 'State: Recording"))) << recorded.toStdString();
    ASSERT_TRUE(waitUntil([&] { return m_app->stationFacts().bytes > 0; }, 15000));
    EXPECT_FALSE(m_app->recorder().writing());
    const QString file = m_app->stationFacts().file;
    const QString status = call(QStringLiteral("Status"));
    EXPECT_TRUE(status.startsWith(QStringLiteral("('Recording', '%1', int64 ").arg(file))) << status.toStdString();
    EXPECT_FALSE(status.endsWith(QStringLiteral("int64 0)"))) << "a size: " << status.toStdString();

    const QString stopped = call(QStringLiteral("Stop"));
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("(true, 'State: Ready"))) << stopped.toStdString();
    // No wait is needed here, unlike after runCommand(Command::Stop): the bus call is answered
    // only when the file is finished.
    EXPECT_FALSE(m_app->stationFacts().active());
    EXPECT_EQ(filesInOutput(), QStringList{QFileInfo(file).fileName()});
}

} // namespace
