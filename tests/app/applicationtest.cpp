/*
 * Runs the whole program over a fake capture source, a clock set by hand and recorded messages,
 * and checks what its windows, files and notices show. A test stores its settings first, then
 * calls start(), which reads them, and drives the program by commands or widget clicks. Audio
 * comes in through source->deliver(), which returns once the recorder's thread has handled the
 * block. After a command without a block, settle() lets that thread and the event loop catch up
 * before anything is checked.
 */
#include "app/application.h"
#include "app/darktheme.h"
#include "app/remotecontrol.h"
#include "app/takealarms.h"
#include "browser/recordingbrowser.h"
#include "controls/fadebutton.h"
#include "controls/skinnedlabel.h"
#include "controls/spectrumdisplay.h"
#include "controls/toggleindicator.h"
#include "controls/vumeter.h"
#include "fakeaudiosource.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/visualrefresh.h"
#include "notices/noticeboard.h"
#include "playback/playbackcontroller.h"
#include "recording/recordingcontroller.h"
#include "scheduler/schedulerengine.h"
#include "schedulerwindow/eventlistmodel.h"
#include "schedulerwindow/schedulerwindow.h"
#include "settings/config.h"
#include "settings/scheduledevent.h"
#include "settings/schedulefiles.h"
#include "settings/settingsfile.h"
#include "settingswindow/settingswindow.h"
#include "settingswindow/updatecheck.h"
#include "support/audiofile.h"
#include "support/fakes.h"
#include "writers/codectable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace aurevant;

namespace {

// The program put together over a fake capture source, with its message boxes answered by the test.
class ApplicationTest : public testing::Test {
protected:
    ApplicationTest()
    {
        // Set before the Application is made, so that what it looks up through this variable comes
        // from the temporary folder and not from the user's own configuration.
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        app = std::make_unique<Application>(clock, seams());
    }

    ApplicationSeams seams()
    {
        ApplicationSeams seams;
        seams.createSource = [this](UserMessages&) {
            // Runs when the program asks for its source, not when seams() is called. The number of
            // adapters is read at that moment, so a test that wants none changes it before
            // start().
            auto fake = std::make_unique<FakeAudioSource>();
            fake->adapters = adapters;
            // Each block is handled by the recorder's thread before the test goes on.
            fake->delivered = [this] { app->recorder().waitForRecorder(); };
            // A borrowed pointer: the fake itself belongs to the program once returned. When a
            // test makes another Application from these seams, this points to that one's source,
            // and it is valid as long as that source lives.
            source = fake.get();
            return fake;
        };
        seams.messages = &messages;
        return seams;
    }
    // The settings file as the program would read it at start.
    void prepareSettings(const std::function<void(Config&)>& change)
    {
        // Call this before start(), since a running program does not read the file again. The
        // defaults are the temporary output folder and codec 2 (WAV); the test's change runs after
        // them and can replace both.
        Config stored;
        stored.outputFolder = output.path();
        stored.codec = 2;
        change(stored);
        // The temporary configuration folder starts out empty, so the data folder has to be made
        // before the file can be saved there.
        QDir().mkpath(dataFolderPath());
        saveSettings(QStringLiteral("quorin.xml"), stored);
    }
    QString settingsPath() const { return dataFolderPath() + QStringLiteral("quorin.xml"); }
    // Looks a widget up by its object name below the main window and gives null when there is none
    // of that name and type. Widgets of the settings and scheduler windows are looked up from
    // those windows instead.
    template <typename T> T* child(const char* name) { return app->mainWindow().findChild<T*>(QLatin1String(name)); }
    MainWindow& window() { return app->mainWindow(); }
    // Hidden in the tray, or in the taskbar where there is no tray (as here, offscreen).
    bool windowPutAway() { return !window().isVisible() || window().isMinimized(); }
    // The recorder has run the commands sent so far and the window has caught up with its reports.
    void settle()
    {
        // The wait comes first, so that events queued by the recorder's work are already there
        // when the event loop runs.
        app->recorder().waitForRecorder();
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order. The Application stands last, so it goes first, while
    // the clock, the messages and both temporary folders it works with still exist. A new member
    // that the program uses belongs above it.
    QTemporaryDir configHome;
    QTemporaryDir output;
    FakeClock clock;
    RecordedMessages messages;
    int adapters = 1;
    FakeAudioSource* source = nullptr;
    std::unique_ptr<Application> app;
};

// Follows stored settings into the started program: the record level of 70 reaches the source, and
// VOX shows on its indicator while the Timer stays off. The labels describe the WAV format that
// prepareSettings stores, and of the three buttons just Start takes a click.
TEST_F(ApplicationTest, StartsReadyWithTheSkinShapeAndOpensTheSource)
{
    prepareSettings([](Config& c) {
        c.vox = true;
        c.recordLevel = 70;
    });
    ASSERT_TRUE(app->start());
    // The columns run from 0 to 415, so the point at x = 415 below tests the last one.
    EXPECT_EQ(window().size(), QSize(416, 241));
    const QRegion shape = window().mask();
    EXPECT_FALSE(shape.contains(QPoint(0, 0))); // the rounded corner is outside
    EXPECT_TRUE(shape.contains(QPoint(200, 120)));
    EXPECT_FALSE(shape.contains(QPoint(415, 120))); // the last column never is inside

    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->opened);
    EXPECT_EQ(source->openedFormat.samplesPerSec, 48000u);
    EXPECT_EQ(source->level, 70);
    EXPECT_TRUE(app->config().vox);

    EXPECT_EQ(child<SkinnedLabel>("statusLabel")->text(), QStringLiteral("Ready"));
    EXPECT_EQ(child<SkinnedLabel>("formatLabel")->text(), QStringLiteral("WAV"));
    EXPECT_EQ(child<SkinnedLabel>("bitrateLabel")->text(), QStringLiteral("High"));
    EXPECT_EQ(child<SkinnedLabel>("sampleRateLabel")->text(), QStringLiteral("48000Hz"));
    EXPECT_EQ(child<SkinnedLabel>("channelsLabel")->text(), QStringLiteral("Stereo"));
    EXPECT_EQ(child<ToggleIndicator>("voxIndicator")->toolTip(), QStringLiteral("VOX:ON"));
    EXPECT_EQ(child<ToggleIndicator>("timerIndicator")->toolTip(), QStringLiteral("Timer:OFF"));
    EXPECT_TRUE(child<FadeButton>("startButton")->buttonEnabled());
    EXPECT_FALSE(child<FadeButton>("stopButton")->buttonEnabled());
    EXPECT_FALSE(child<FadeButton>("pauseButton")->buttonEnabled());
    // Offscreen there is no X11 connection: the hotkeys stay unregistered, silently.
    EXPECT_EQ(app->hotkeyId(Command::Record), 0);
    EXPECT_TRUE(messages.shown.empty());
}

// Starts the program once for each codec and compares the format, bitrate and file size labels
// with the table. FLAC is the one row where the size label is hidden. The scheduler is on without
// events, so the Timer's hint has to say that nothing is scheduled.
TEST_F(ApplicationTest, InformationLabelsFollowTheCodec)
{
    struct Case {
        int codec;
        const char* format;
        const char* bitrate;
        bool sizeShown;
    };
    const Case cases[] = {{0, "MP3", "128K", true}, {1, "OGG", "VBR", true}, {2, "WAV", "High", true},
        {3, "FLAC", "VBR", false}, {4, "OPUS", "96K", true}};
    for (const Case& c : cases) {
        prepareSettings([&](Config& stored) {
            stored.codec = c.codec;
            // The index behind the 128K that the MP3 row expects; it is stored for the other
            // codecs too, whose labels do not follow it.
            stored.mp3BitrateIndex = 5;
            stored.schedulerEnabled = true;
        });
        // Each row needs its own program, because the settings are read at the start. The
        // fixture's own Application is left unstarted here.
        Application fresh(clock, seams());
        MainWindow& window = fresh.mainWindow();
        ASSERT_TRUE(fresh.start());
        EXPECT_EQ(window.findChild<SkinnedLabel*>(QStringLiteral("formatLabel"))->text(), QLatin1String(c.format));
        EXPECT_EQ(window.findChild<SkinnedLabel*>(QStringLiteral("bitrateLabel"))->text(), QLatin1String(c.bitrate));
        // The two never run into each other ("FLACVBR").
        const QRect format = window.findChild<SkinnedLabel*>(QStringLiteral("formatLabel"))->geometry();
        const QRect bitrate = window.findChild<SkinnedLabel*>(QStringLiteral("bitrateLabel"))->geometry();
        // QRect::right() is the last column inside the rectangle, hence the + 1: a label at x = 10
        // that is 30 wide has right() = 39, and the free room starts at 40.
        EXPECT_GE(bitrate.left() - (format.right() + 1), MainWindow::kLabelGap) << c.format;
        // The window is not shown in this test, so isVisible() would be false for every label.
        // isVisibleTo() tells whether the label would show along with the window.
        EXPECT_EQ(window.findChild<SkinnedLabel*>(QStringLiteral("fileSizeLabel"))->isVisibleTo(&window), c.sizeShown);
        EXPECT_EQ(window.findChild<ToggleIndicator*>(QStringLiteral("timerIndicator"))->toolTip(),
            QStringLiteral("Timer:ON\nNo recording scheduled"));
    }
}

// Once a recording ends the file line says where it went, for a few seconds; its hint holds the
// whole path all along.
TEST_F(ApplicationTest, AFinishedRecordingShowsItsFolderForAFewSeconds)
{
    // The file line shortens the home folder to "~". With HOME set to a temporary folder the
    // expected text does not depend on who runs the test; the former value is put back at the end.
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    const QString music = home.filePath(QStringLiteral("Music"));
    ASSERT_TRUE(QDir().mkpath(music));
    prepareSettings([&](Config& c) {
        c.autoName = true;
        c.outputFolder = music;
    });
    ASSERT_TRUE(app->start());
    app->recorder().start();
    source->deliver(1000, -2000);
    // Taken while the file is open: the hint has to go on showing this same path after the take
    // has ended and after the line has changed back.
    const QString path = app->recorder().currentFile();
    app->recorder().stop();
    // The block after stop() gives the recorder's thread its turn. When deliver() returns, the
    // stop has been carried out and the file is closed, so writing() can be asked at once. The
    // tests below end their takes the same way.
    source->deliver(0, 0);
    ASSERT_FALSE(app->recorder().writing());

    auto* file = child<SkinnedLabel>("fileNameLabel");
    EXPECT_EQ(file->text(), QStringLiteral("Saved in ~/Music"));
    EXPECT_EQ(file->toolTip(), path);
    // The notice runs on real time, not on the fake clock, so the loop waits for the real duration
    // plus three seconds. If the line does not change by then the loop ends anyway and the
    // comparison after it fails.
    const QDeadlineTimer patience(MainWindow::kSavedNoticeMs + 3000);
    while (!file->text().startsWith(QStringLiteral("File:  ")) && !patience.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(file->text(), QStringLiteral("File:  ") + QFileInfo(path).fileName());
    EXPECT_EQ(file->toolTip(), path);
    qputenv("HOME", savedHome);
}

// A long file name is shortened in its middle on the file line, so that its end (the counter and
// the extension) stays in the line's room; the whole path is the line's hint.
TEST_F(ApplicationTest, ALongFileNameKeepsItsEndOnTheFileLine)
{
    prepareSettings([](Config& c) {
        c.autoName = true;
        c.expression = QStringLiteral("Evening Show of the week from the radio station downtown NUM");
    });
    ASSERT_TRUE(app->start());
    app->recorder().start();
    source->deliver(1000, -2000);
    const QString path = app->recorder().currentFile();
    auto* file = child<SkinnedLabel>("fileNameLabel");
    EXPECT_TRUE(file->text().startsWith(QStringLiteral("File:  Evening"))) << file->text().toStdString();
    EXPECT_TRUE(file->text().endsWith(QStringLiteral(".wav"))) << file->text().toStdString();
    // The ellipsis character marks the cut. Together with the two checks before it, this shows
    // that the name lost its middle while its beginning and its extension stayed.
    EXPECT_TRUE(file->text().contains(QChar(0x2026))) << file->text().toStdString();
    EXPECT_LE(file->width(), 238) << "the line runs into the meter";
    EXPECT_EQ(file->toolTip(), path);
    app->recorder().stop();
    source->deliver(0, 0);
}

// The status line's words never overlap: a long status ("Waiting for sound") moves the format
// aside, and the bitrate steps out rather than run into the Timer indicator; Ready brings it back.
TEST_F(ApplicationTest, ALongStatusMovesTheFormatLineAside)
{
    // With VOX on, a start followed by silence only listens, which gives the long status this test
    // needs. MP3 is used because it puts a bitrate beside the format.
    prepareSettings([](Config& c) {
        c.vox = true;
        c.codec = 0;
    });
    ASSERT_TRUE(app->start());
    auto* status = child<SkinnedLabel>("statusLabel");
    auto* format = child<SkinnedLabel>("formatLabel");
    auto* bitrate = child<SkinnedLabel>("bitrateLabel");
    auto* timer = child<QWidget>("timerIndicator");
    // Labels may touch but not overlap, so each has to start at or after the end of the one before
    // it. The bitrate is compared only while it is shown, since a hidden label cannot run into
    // anything.
    const auto apart = [&] {
        EXPECT_GE(format->x(), status->x() + status->width()) << status->text().toStdString();
        if (bitrate->isVisibleTo(&window())) {
            EXPECT_GE(bitrate->x(), format->x() + format->width());
            EXPECT_LE(bitrate->x() + bitrate->width(), timer->x());
        }
    };
    EXPECT_TRUE(bitrate->isVisibleTo(&window()));
    apart();
    app->recorder().start();
    source->deliver(0, 0); // quiet: waiting for sound
    settle();
    ASSERT_EQ(status->text(), QStringLiteral("Waiting for sound"));
    apart();
    app->recorder().stop();
    source->deliver(0, 0);
    settle();
    ASSERT_EQ(status->text(), QStringLiteral("Ready"));
    // The bitrate is not asserted while the status is long, where it may or may not find room;
    // back at Ready it has to be shown again.
    EXPECT_TRUE(bitrate->isVisibleTo(&window()));
    apart();
}

// The tray says what goes on: the state, and while recording the file and its time.
TEST_F(ApplicationTest, TrayToolTipTellsStateFileAndTime)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    ASSERT_TRUE(app->start());
    window().show();
    EXPECT_EQ(window().trayToolTip(), QStringLiteral("Aurevant: Ready"));
    app->recorder().start();
    // 48000 * 34 / 10 = 163200 frames, which is 3.4 s at 48000 Hz and shows as 00:00:03, cut down
    // to whole seconds. The fake clock stands still meanwhile, so a time taken from it would show
    // zero.
    source->deliver(1000, -2000, 48000 * 34 / 10); // the time shown is that of the audio recorded
    // The refresh is run by hand, so the test does not have to wait for its timer.
    window().visualRefresh().tick();
    EXPECT_EQ(window().trayToolTip(),
        QStringLiteral("Aurevant: Recording\n") + QFileInfo(app->recorder().currentFile()).fileName() +
            QStringLiteral("\n00:00:03"))
        << window().trayToolTip().toStdString();
    app->recorder().togglePause();
    settle();
    EXPECT_TRUE(window().trayToolTip().startsWith(QStringLiteral("Aurevant: Pause\n")))
        << window().trayToolTip().toStdString();
    app->recorder().stop();
    source->deliver(0, 0);
    EXPECT_EQ(window().trayToolTip(), QStringLiteral("Aurevant: Ready"));
}

// Hidden with nothing to record or play, the program holds no stream; whatever starts a recording
// finds the capture open again first.
TEST_F(ApplicationTest, HiddenAndIdleTheCaptureClosesAndAStartOpensItFirst)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    ASSERT_TRUE(app->start());
    window().show();
    // A tick with the window shown has to leave the capture open, which is the counterpart to the
    // tick after hide() that closes it.
    window().visualRefresh().tick();
    EXPECT_FALSE(source->idle);
    window().hide();
    window().visualRefresh().tick();
    EXPECT_TRUE(source->idle);

    // No tick lies between this command and the check after it, so it is the command itself that
    // has to open the capture.
    EXPECT_TRUE(app->runCommand(Command::Record));
    EXPECT_FALSE(source->idle) << "the start did not open the capture";
    source->deliver(3000, 3000);
    // The window is still hidden here. What keeps the capture open in this tick is the running
    // take alone.
    window().visualRefresh().tick();
    EXPECT_FALSE(source->idle) << "a recording keeps the capture";
    EXPECT_TRUE(app->runCommand(Command::Stop));
    source->deliver(0, 0);
    app->recorder().waitForRecorder();
    // The tick comes after the recorder has closed the file; while a take is still being written,
    // the capture would rightly stay open.
    window().visualRefresh().tick();
    EXPECT_TRUE(source->idle);
}

// Idle, nothing looks at the clock: the take's alarms look only while a take runs, and the
// schedule read at start is checked for its next event, not every second.
TEST_F(ApplicationTest, NothingIsCheckedWhileNothingIsDue)
{
    prepareSettings([](Config& c) {
        c.autoName = true;
        c.schedulerEnabled = true;
    });
    // Saved to disk before start(), so the event takes the path of a stored schedule and not that
    // of one added while the program runs.
    EventTable events;
    events[0].name = QStringLiteral("Morning");
    // Repeat mode 1 goes with startDate and stopDate, here ten minutes at this time tomorrow.
    // Tests that leave the mode at its default fill in the weekdays instead.
    events[0].repeatMode = 1;
    events[0].startDate = toOleDate(clock.now().addDays(1));
    events[0].stopDate = toOleDate(clock.now().addDays(1).addSecs(600));
    saveEvents(dataFolderPath() + QStringLiteral("events.xml"), events, 1);
    ASSERT_TRUE(app->start());
    // The event is a day ahead, yet the next look at the clock is due after the longest wait: a
    // far event is reached in several waits of that length, not in one. Switched off, the
    // scheduler has no next check.
    EXPECT_EQ(app->scheduler().nextCheck(), clock.now().addMSecs(SchedulerEngine::kLongestWaitMs));
    app->scheduler().setEnabled(false);
    EXPECT_FALSE(app->scheduler().nextCheck().has_value());

    EXPECT_FALSE(app->takeAlarms().checking());
    EXPECT_TRUE(app->runCommand(Command::Record));
    source->deliver(3000, 3000);
    settle();
    EXPECT_TRUE(app->takeAlarms().checking());
    EXPECT_TRUE(app->runCommand(Command::Stop));
    source->deliver(0, 0);
    settle();
    EXPECT_FALSE(app->recorder().writing());
    EXPECT_FALSE(app->takeAlarms().checking());
}

// The stored source is what the capture opens, shown in the format line's tips; a source chosen
// while a take runs reaches the capture when the take ends, and is saved at once.
TEST_F(ApplicationTest, TheSourceSettingReachesTheCaptureOutsideATake)
{
    // An application is named by the third member and appears as "app:" and the name; an input is
    // named by the second and appears as "input:" and the name. The hints checked below show both
    // forms.
    const SourceChoice firefox{SourceChoice::Kind::Application, QString(), QStringLiteral("Firefox")};
    prepareSettings([&](Config& c) {
        c.autoName = true;
        c.source = firefox;
    });
    ASSERT_TRUE(app->start());
    EXPECT_TRUE(source->opened);
    EXPECT_EQ(source->choice, firefox);
    EXPECT_TRUE(child<SkinnedLabel>("formatLabel")->toolTip().endsWith(QStringLiteral("\nSource: app:Firefox")));

    EXPECT_TRUE(app->runCommand(Command::Record));
    source->deliver(3000, 3000);
    app->recorder().waitForRecorder();
    const SourceChoice microphone{SourceChoice::Kind::Input, QStringLiteral("mic"), QString()};
    app->chooseSource(microphone);
    EXPECT_EQ(source->choice, firefox) << "the running take changed its source";
    // Read back from disk while the take still runs: the choice is already stored although the
    // capture has not changed over to it.
    Config saved;
    loadSettings(QStringLiteral("quorin.xml"), saved, messages);
    EXPECT_EQ(saved.source, microphone);

    EXPECT_TRUE(app->runCommand(Command::Stop));
    source->deliver(0, 0);
    app->recorder().waitForRecorder();
    QCoreApplication::processEvents(); // the closed file's report queued the choice
    EXPECT_EQ(source->choice, microphone);
    EXPECT_TRUE(child<SkinnedLabel>("formatLabel")->toolTip().endsWith(QStringLiteral("\nSource: input:mic")));
}

// The window names what is recorded, and a click on the name opens the source's settings. A take
// of a source that does not play is told on the notice line until it plays, and --status says so.
TEST_F(ApplicationTest, TheWindowNamesTheSourceAndTellsATakeOfOneThatDoesNotPlay)
{
    const SourceChoice firefox{SourceChoice::Kind::Application, QString(), QStringLiteral("firefox")};
    prepareSettings([&](Config& c) {
        c.autoName = true;
        c.source = firefox;
    });
    ASSERT_TRUE(app->start());
    window().show();
    auto* name = child<SkinnedLabel>("sourceLabel");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("Source: app:firefox"));
    // A press sent straight to the label, with no pointer involved. The place needs only to lie
    // within the label.
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(name, &press);
    SettingsWindow& settings = app->settingsWindow();
    EXPECT_TRUE(settings.isVisible());
    auto* pages = settings.findChild<QStackedWidget*>(QStringLiteral("pages"));
    ASSERT_NE(pages, nullptr);
    // The page is recognised by a widget it contains, so the test does not depend on the order or
    // the number of pages.
    EXPECT_NE(pages->currentWidget()->findChild<QWidget*>(QStringLiteral("sourceName")), nullptr)
        << "not the Source page";

    RemoteControl control(*app);
    const QString notice = QStringLiteral("app:firefox is not playing: the recording holds silence until it plays");
    // Counts over the whole test, so the expected numbers rise from 0 to 3, one for each time the
    // notice is told. The counts of withdrawn notices below add up in the same way.
    const auto noticesShown = [&] {
        return std::count_if(messages.shown.cbegin(), messages.shown.cend(),
            [&](const RecordedMessages::Shown& shown) { return shown.text == notice; });
    };
    source->setPlaying(false);
    EXPECT_EQ(noticesShown(), 0) << "nothing records: nothing to tell";
    EXPECT_TRUE(statusReport(control.status()).endsWith(QStringLiteral("\nSource: app:firefox (not playing)\n")))
        << statusReport(control.status()).toStdString();

    ASSERT_TRUE(app->runCommand(Command::Record));
    // Silence is a block like any other: the take runs and its file gets it, which is just when
    // the user has to be told.
    source->deliver(0, 0);
    settle();
    EXPECT_EQ(noticesShown(), 1);
    source->setPlaying(true);
    EXPECT_EQ(messages.withdrawn.count(QStringLiteral("source not playing")), 1);
    EXPECT_TRUE(statusReport(control.status()).endsWith(QStringLiteral("\nSource: app:firefox\n")));
    // Audio while the source plays must not bring the notice again, so the count stays at 1.
    source->deliver(3000, 3000);
    settle();
    EXPECT_EQ(noticesShown(), 1);

    // Stopping a second time within the same take is told again. The notice was withdrawn when the
    // source came back, so this is a new one and not a repeat.
    source->setPlaying(false);
    EXPECT_EQ(noticesShown(), 2);
    ASSERT_TRUE(app->runCommand(Command::Pause));
    source->deliver(0, 0);
    settle();
    EXPECT_EQ(messages.withdrawn.count(QStringLiteral("source not playing")), 2) << "a pause holds no silence";
    // The same command ends the pause. The source is still silent and the take writes again, so
    // the notice comes back as the third.
    ASSERT_TRUE(app->runCommand(Command::Pause));
    source->deliver(0, 0);
    settle();
    EXPECT_EQ(noticesShown(), 3);
    // The end of the take withdraws the notice as well, although the source still does not play:
    // without a recording there is no silence to tell of.
    ASSERT_TRUE(app->runCommand(Command::Stop));
    source->deliver(0, 0);
    settle();
    EXPECT_EQ(messages.withdrawn.count(QStringLiteral("source not playing")), 3);
    EXPECT_EQ(noticesShown(), 3);
}

// Started before its sound server (at login), the program opens its window, says that audio is
// not available, takes a start, and records once the audio comes.
TEST_F(ApplicationTest, WithoutASoundServerTheStartGoesOnAndARecordingWaitsForTheAudio)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    // Set before start(), where the source gets made. The start has to succeed without an adapter,
    // and the waiting state set afterwards is what the status line reports.
    adapters = 0;
    ASSERT_TRUE(app->start());
    source->waiting = true;
    auto* status = child<SkinnedLabel>("statusLabel");
    window().visualRefresh().tick();
    EXPECT_EQ(status->text(), QStringLiteral("No audio"));
    EXPECT_TRUE(messages.shown.empty());

    EXPECT_TRUE(app->runCommand(Command::Record));
    // No block can come while the source waits, so the recorder's thread is waited for directly.
    app->recorder().waitForRecorder();
    EXPECT_TRUE(app->recorder().writing());
    EXPECT_TRUE(messages.shown.empty()) << "a start while waiting is not refused";

    source->waiting = false;
    source->deliver(3000, 3000);
    window().visualRefresh().tick();
    EXPECT_EQ(status->text(), QStringLiteral("Recording"));
}

// Takes one recording through Recording, Pause and Ready and checks the status text, its colour
// and the buttons on the way. The pause needs settle() because togglePause() just sends a command,
// while deliver() has already waited for the recorder's thread.
TEST_F(ApplicationTest, StatusLabelAndButtonsFollowTheRecording)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    ASSERT_TRUE(app->start());
    app->recorder().start();
    source->deliver(1000, -2000);
    auto* status = child<SkinnedLabel>("statusLabel");
    EXPECT_EQ(status->text(), QStringLiteral("Recording"));
    EXPECT_EQ(status->colour(), MainWindow::kRecordingColour);
    EXPECT_FALSE(child<FadeButton>("startButton")->buttonEnabled());
    EXPECT_TRUE(child<FadeButton>("stopButton")->buttonEnabled());
    EXPECT_TRUE(child<SkinnedLabel>("fileNameLabel")->text().startsWith(QStringLiteral("File:  ")));
    EXPECT_EQ(child<SkinnedLabel>("fileNameLabel")->toolTip(), app->recorder().currentFile());

    app->recorder().togglePause();
    settle();
    EXPECT_EQ(status->text(), QStringLiteral("Pause"));
    EXPECT_EQ(status->colour(), QColor(Qt::yellow));
    app->recorder().stop();
    source->deliver(0, 0);
    EXPECT_EQ(status->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(QFile::exists(app->recorder().lastFile()));
}

// One table decides for the keys, the hotkeys and the command line: a command runs only while its
// button would take a click (Pause and Stop do nothing while nothing records).
TEST_F(ApplicationTest, CommandsRunOnlyWhileTheirButtonsWould)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    ASSERT_TRUE(app->start());
    // Both the question and the command itself are tried: a refused command returns false, and the
    // state checked after the loop shows that it had no effect either.
    for (const auto command : {Command::Pause, Command::Stop}) {
        EXPECT_FALSE(app->isCommandEnabled(command));
        EXPECT_FALSE(app->runCommand(command));
    }
    EXPECT_EQ(app->recorder().status(), RecorderStatus::Ready);
    EXPECT_FALSE(app->recorder().paused());

    EXPECT_TRUE(app->runCommand(Command::Record));
    settle();
    EXPECT_TRUE(app->recorder().writing());
    // A second Record and a Play are refused while the take runs. Pause and Stop, which were
    // refused before it, are now accepted.
    EXPECT_FALSE(app->runCommand(Command::Record));
    EXPECT_FALSE(app->runCommand(Command::Play));
    EXPECT_TRUE(app->runCommand(Command::Pause));
    settle();
    EXPECT_EQ(app->recorder().status(), RecorderStatus::Paused);
    EXPECT_TRUE(app->runCommand(Command::Stop));
    source->deliver(0, 0);
    EXPECT_FALSE(app->recorder().writing());
    // runCommand() carries out Settings in other tests. runButtonCommand() takes a narrower set of
    // commands and has to refuse it, even though the settings window could open at this moment.
    EXPECT_FALSE(app->runButtonCommand(Command::Settings)) << "not a button of the command line";
}

// "Save the last minutes" by the main window's L key: with the replay buffer off the user is told
// so; once it is on, the capture stays open with the window hidden, and what came in becomes a
// file named as a recording, told in a notice.
TEST_F(ApplicationTest, TheLKeySavesWhatTheReplayBufferKept)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    ASSERT_TRUE(app->start());
    QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::NoModifier);
    QCoreApplication::sendEvent(&window(), &press);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Replay buffer is off")))
        << messages.shown[0].text.toStdString();

    // Changing the value is enough: the configuration has it at once, with no click on Close.
    app->settingsWindow().findChild<QSpinBox*>(QStringLiteral("replayMinutes"))->setValue(1);
    EXPECT_EQ(app->config().replayMinutes, 1);
    window().hide();
    // Runs the event loop for 200 ms of real time, so that the program's own refresh gets the
    // chance to close the capture. With the window hidden and nothing recording it would do so if
    // the replay buffer did not need it.
    QElapsedTimer ticks;
    ticks.start();
    while (ticks.elapsed() < 200)
        QCoreApplication::processEvents();
    EXPECT_FALSE(source->idle) << "the capture closed while the replay buffer keeps it";

    // Thirty blocks of the default 4800 frames make 144000 frames, the 3.0 s that the notice
    // names.
    for (int i = 0; i < 30; ++i)
        source->deliver(3000, -3000);
    QCoreApplication::sendEvent(&window(), &press);
    // The notice is shown once the file is ready, which takes some turns of the event loop. The
    // deadline keeps a save that does not finish from hanging the test.
    QDeadlineTimer deadline(20000);
    while (messages.shown.size() < 2 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_TRUE(messages.shown[1].text.startsWith(QStringLiteral("Saved the last 3.0 s to ")))
        << messages.shown[1].text.toStdString();
    const QStringList files = QDir(output.path()).entryList({QStringLiteral("*.wav")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const DecodedAudio audio = decodeAudioFile(QDir(output.path()).filePath(files[0]));
    // The whole FLAC frames of the 3 s that came in.
    EXPECT_EQ(audio.frames(), 30 * 4800 / 4096 * 4096);
    // Samples alternate left and right, so the first is of the left channel and the last of the
    // right. Finding both values shows that the channels were neither swapped nor shifted.
    EXPECT_EQ(audio.samples.front(), 3000);
    EXPECT_EQ(audio.samples.back(), -3000);
    EXPECT_FALSE(app->recorder().writing());
}

// The tray menu offers the commands of the same table, each enabled as it is when the menu opens,
// and shows or hides the window; the icon stays while a recording runs.
TEST_F(ApplicationTest, TheTrayMenuOffersTheCommandsAsTheButtonsDo)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    ASSERT_TRUE(app->start());
    QMenu& menu = app->mainWindow().trayMenu();
    // Looks the entry up by its present text at each call, because the last but one changes
    // between Hide and Show. An entry that does not exist gives null.
    const auto entry = [&](const char* text) {
        const QList<QAction*> actions = menu.actions();
        const auto found = std::find_if(
            actions.begin(), actions.end(), [&](QAction* action) { return action->text() == QLatin1String(text); });
        return found == actions.end() ? nullptr : *found;
    };
    window().show();
    // The menu is not opened in this test, so its signal is sent by hand. The entries are brought
    // up to date at that signal, which is why it is sent again after each change that the checks
    // depend on.
    emit menu.aboutToShow();
    for (const char* text :
        {"Record", "Pause", "Stop", "Settings", "Scheduler", "Records list", "Help", "Hide", "Exit"})
        ASSERT_NE(entry(text), nullptr) << text;
    EXPECT_TRUE(entry("Record")->isEnabled());
    EXPECT_FALSE(entry("Pause")->isEnabled());
    EXPECT_FALSE(entry("Stop")->isEnabled());
    EXPECT_TRUE(window().trayIconShown()) << "the icon is there whenever the program runs";
    entry("Record")->trigger();
    settle();
    EXPECT_TRUE(app->recorder().writing());
    EXPECT_TRUE(window().trayIconShown());

    emit menu.aboutToShow();
    EXPECT_FALSE(entry("Record")->isEnabled());
    EXPECT_TRUE(entry("Stop")->isEnabled());
    entry("Stop")->trigger();
    source->deliver(0, 0);
    EXPECT_FALSE(app->recorder().writing());
    EXPECT_TRUE(window().trayIconShown());

    entry("Hide")->trigger();
    emit menu.aboutToShow();
    ASSERT_NE(entry("Show"), nullptr) << "a hidden window is offered to be shown";
    entry("Show")->trigger();
    EXPECT_TRUE(window().isVisible());
    // Where there is no tray the window is put away by minimising it, so being visible is not
    // enough: it must not be minimised either.
    EXPECT_FALSE(window().isMinimized());
}

// Closing the window while VOX listens keeps the program in the tray; Exit in the tray's menu asks.
TEST_F(ApplicationTest, ClosingWhileOnlyListeningKeepsRunningAndExitAsks)
{
    // confirmExit is on, so a question at close() would be possible. That none appears is due to
    // the window being put away rather than the program ending.
    prepareSettings([](Config& c) {
        c.vox = true;
        c.confirmExit = true;
    });
    ASSERT_TRUE(app->start());
    window().show();
    app->recorder().start();
    source->deliver(0, 0); // quiet: listening, nothing written
    // Armed but not writing is the state the test is about: VOX waits for sound and there is no
    // file yet.
    ASSERT_TRUE(app->recorder().armed());
    ASSERT_FALSE(app->recorder().writing());

    window().close();
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(window().closed());
    EXPECT_TRUE(windowPutAway());
    EXPECT_TRUE(app->recorder().armed());
    EXPECT_TRUE(window().trayIconShown());

    window().bringToFront();
    // Moves the window off its first place, so that the position stored at exit is a new one. The
    // checks at the end compare with where the window really is, as the window system may have
    // placed it differently.
    window().move(321, 123);
    // The reply that the question will get: false stands for No, which leaves the window open and
    // VOX listening. True further down lets the program end.
    messages.answers = {false};
    window().exitProgram();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Do you want to stop recording and exit?"));
    EXPECT_EQ(messages.shown[0].icon, UserMessages::Icon::Information);
    EXPECT_FALSE(window().closed());
    EXPECT_TRUE(app->recorder().armed());

    messages.answers = {true};
    window().exitProgram();
    EXPECT_TRUE(window().closed());
    EXPECT_EQ(messages.shown.size(), 2u);

    // The settings are read back from disk after the exit. VOX has to be still on in them,
    // although the exit stopped the listening.
    Config saved;
    loadSettings(QStringLiteral("quorin.xml"), saved, messages);
    EXPECT_EQ(saved.windowX, window().x());
    EXPECT_EQ(saved.windowY, window().y());
    EXPECT_TRUE(saved.vox);
}

// With the scheduler on and an event ahead, closing the window keeps the program running in the
// tray and says so once; the event records. Exit asks, and only No keeps it; without events
// ahead the window closes the program.
TEST_F(ApplicationTest, ClosingWithEventsAheadKeepsTheScheduleRunning)
{
    prepareSettings([](Config& c) {
        c.autoName = true;
        c.schedulerEnabled = true;
    });
    ASSERT_TRUE(app->start());
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(20, 0)));
    ScheduledEvent event;
    event.name = QStringLiteral("Show");
    event.repeatMode = 1;
    // From 20:01 to 21:00 by the fake clock, so the event is ahead while the window is closed
    // twice.
    event.startDate = toOleDate(clock.now().addSecs(60));
    event.stopDate = toOleDate(clock.now().addSecs(3600));
    app->scheduler().addEvent(event);
    window().show();

    // Counts on the program's own notice board. The recorded messages stay empty here, since being
    // told that the program keeps running must not open a box.
    const auto keptRunningNotices = [&] {
        return std::count_if(app->notices().notices().begin(), app->notices().notices().end(),
            [](const NoticeBoard::Notice& n) { return n.text.contains(QStringLiteral("keeps running in the tray")); });
    };
    for (int close = 0; close < 2; ++close) {
        // The window is brought back before each close, so that the second round closes a shown
        // window too and could tell the notice again.
        window().bringToFront();
        window().close();
        EXPECT_FALSE(window().closed());
        EXPECT_TRUE(windowPutAway());
        EXPECT_TRUE(window().trayIconShown());
    }
    EXPECT_EQ(keptRunningNotices(), 1) << "told once";
    EXPECT_TRUE(messages.shown.empty());

    clock.set(QDateTime(QDate(2026, 12, 15), QTime(20, 1, 1)));
    // Setting the fake clock forward wakes no timer, so the check is made by hand. It is 20:01:01,
    // one second after the event's start.
    app->scheduler().checkSchedule();
    source->deliver(3000, 3000);
    EXPECT_TRUE(app->recorder().writing()) << "the event records with the window closed";
    // By the clock the event lasts until 21:00, so the scheduler is off while its take is stopped.
    // It goes on again afterwards, because the question at Exit depends on it.
    app->scheduler().setEnabled(false);
    app->recorder().stop();
    source->deliver(0, 0);
    ASSERT_FALSE(app->recorder().writing());
    app->scheduler().setEnabled(true);
    // A later event, for the question at Exit.
    event.name = QStringLiteral("Late show");
    // Counted from 20:01:01, this event runs from 22:01:01 to 22:31:01. The first one has already
    // begun and is no longer ahead, so this is the one that the question is about.
    event.startDate = toOleDate(clock.now().addSecs(7200));
    event.stopDate = toOleDate(clock.now().addSecs(9000));
    app->scheduler().addEvent(event);

    messages.answers = {false};
    window().exitProgram();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("Events of the recording schedule are ahead")));
    EXPECT_FALSE(window().closed());
    messages.answers = {true};
    window().exitProgram();
    EXPECT_TRUE(window().closed());
}

// The scheduler is on but its list is empty. Being switched on is not enough to keep the program
// in the tray; it takes an event ahead.
TEST_F(ApplicationTest, ClosingWithNothingAheadEndsTheProgram)
{
    prepareSettings([](Config& c) { c.schedulerEnabled = true; });
    ASSERT_TRUE(app->start());
    window().show();
    window().close();
    EXPECT_TRUE(window().closed());
    EXPECT_TRUE(messages.shown.empty());
}

// Closes in the middle of a recording with confirmExit on, the case in which an exit by the user
// would ask. closeWithoutQuestion() shows nothing, ends the take and leaves its file as the last
// one recorded.
TEST_F(ApplicationTest, ReadyClosesWithoutQuestionAndSystemCloseNeverAsks)
{
    prepareSettings([](Config& c) {
        c.autoName = true;
        c.confirmExit = true;
    });
    ASSERT_TRUE(app->start());
    window().show();
    app->recorder().start();
    source->deliver(3000, 3000);
    ASSERT_TRUE(app->recorder().writing());
    const QString file = app->recorder().currentFile();

    app->closeWithoutQuestion();
    EXPECT_TRUE(window().closed());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(app->recorder().writing());
    EXPECT_EQ(app->recorder().lastFile(), file);
    EXPECT_TRUE(QFile::exists(settingsPath()));
}

// The meter counts in steps of 1093: 32767 / 1093 gives 29 whole steps, and 3279 / 1093 gives 3. A
// silent block then lets both sides fall by two steps in one tick, to 27 and 1, and not straight
// to zero.
TEST_F(ApplicationTest, MeterFollowsThePeaksAndFalls)
{
    prepareSettings([](Config&) {});
    ASSERT_TRUE(app->start());
    window().show();
    source->deliver(32767, 1093 * 3);
    window().visualRefresh().tick();
    auto* meter = window().findChild<VuMeter*>(QStringLiteral("vuMeter"));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->displayedLeft(), 29);
    EXPECT_EQ(meter->displayedRight(), 3);
    source->deliver(0, 0);
    window().visualRefresh().tick();
    EXPECT_EQ(meter->displayedLeft(), 27);
    EXPECT_EQ(meter->displayedRight(), 1);
}

// The stored number 9 has to come back as the Vu picture. A press on the display moves on to the
// next one, and the configuration holds 10 right away.
TEST_F(ApplicationTest, TheSpectrumPictureIsRestoredAndAClickIsRemembered)
{
    prepareSettings([](Config& c) { c.spectrumMode = 9; });
    ASSERT_TRUE(app->start());
    window().show();
    auto* spectrum = child<SpectrumDisplay>("spectrumDisplay");
    EXPECT_EQ(spectrum->mode(), VisualMode::Vu);
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(spectrum, &press);
    EXPECT_EQ(app->config().spectrumMode, 10);
}

// Makes both saves fail during a close that may not ask anything. The window still has to close,
// and since no box is allowed, the two failures are looked for on standard error.
TEST_F(ApplicationTest, QuitSignalReportsASaveFailureOnStandardErrorWithoutABox)
{
    prepareSettings([](Config&) {});
    ASSERT_TRUE(app->start());
    window().show();
    // The data folder has become a file: nothing can be saved there.
    const QString folder = dataFolderPath().chopped(1);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // A file in the folder's place makes saving fail for every user, including one whom folder
    // permissions would not stop.
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The capture covers just the close. It has to be ended by GetCapturedStderr() before the
    // checks, so that their own output is not swallowed.
    testing::internal::CaptureStderr();
    app->closeWithoutQuestion();
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(window().closed());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_NE(reported.find("Can not save the settings"), std::string::npos) << reported;
    EXPECT_NE(reported.find("Can not save the schedule"), std::string::npos) << reported;
}

// A damaged file of the three opens no box: the start goes on with the defaults (the bus, the
// schedule and the window are not held up), the file is set aside, and once the start is done
// the notice line says so.
TEST_F(ApplicationTest, ADamagedFileIsToldOnTheNoticeLineWithoutABox)
{
    const struct {
        const char* file;
        const char* told;
    } cases[] = {
        {Application::kSettingsFile, "Error loading settings"},
        {Application::kEventsFile, "Can't Load Scheduler Data"},
        {Application::kNamesFile, "Can't Load Naming Rules"},
    };
    for (const auto& damagedFile : cases) {
        SCOPED_TRACE(damagedFile.file);
        // Clears what the round before left behind, including its set-aside file. The other two
        // files are then missing, not damaged, so exactly one notice is expected.
        QDir(dataFolderPath()).removeRecursively();
        QDir().mkpath(dataFolderPath());
        const QString path = dataFolderPath() + QLatin1String(damagedFile.file);
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("not settings");
        damaged.close();
        ApplicationSeams noticeSeams = seams();
        // Without the recorded messages the program uses its own way of telling the user, which is
        // what this test looks at.
        noticeSeams.messages = nullptr;
        Application started(clock, noticeSeams);
        bool boxShown = false;
        // Closes a box, were one to open, so that the test ends either way.
        QTimer closer;
        // A modal box runs its own event loop inside start(), where this timer still fires. It
        // notes the box and closes it, so start() can return and the test fails by its check
        // instead of hanging.
        QObject::connect(&closer, &QTimer::timeout, &closer, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                boxShown = true;
                box->close();
            }
        });
        closer.start(50);
        ASSERT_TRUE(started.start());
        EXPECT_FALSE(boxShown);
        EXPECT_TRUE(source->opened);
        // The notice comes after the start, from the event loop. The box check is repeated
        // afterwards, because a box could have been put off in the same way.
        QCoreApplication::processEvents();
        closer.stop();
        EXPECT_FALSE(boxShown);
        const auto& notices = started.notices().notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices.front().text.startsWith(QLatin1String(damagedFile.told)))
            << notices.front().text.toStdString();
        EXPECT_TRUE(QFile::exists(path + QStringLiteral(".bad")));
    }
}

TEST_F(ApplicationTest, StatusSaysWhenNoAudioArrivesAndRecoversWithIt)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    ASSERT_TRUE(app->start());
    app->recorder().start();
    source->deliver(3000, 3000);
    auto* status = child<SkinnedLabel>("statusLabel");
    window().visualRefresh().tick();
    EXPECT_EQ(status->text(), QStringLiteral("Recording"));

    clock.advanceMs(2500); // the server went away: no block for two and a half seconds
    window().visualRefresh().tick();
    EXPECT_EQ(status->text(), QStringLiteral("No audio"));
    EXPECT_TRUE(app->recorder().writing()) << "the file stays open";

    source->deliver(3000, 3000);
    window().visualRefresh().tick();
    EXPECT_EQ(status->text(), QStringLiteral("Recording"));
}

// Changes the format in the settings window and looks for it on the main window. Going to FLAC has
// to hide the file size, and going on to OGG has to bring it back, so both directions are covered.
// The format is checked after Close; the VOX switch at the end has to show without it.
TEST_F(ApplicationTest, SettingsWindowOpensOnRequestAndItsFormatReachesTheMainWindow)
{
    prepareSettings([](Config& c) { c.codec = 0; });
    ASSERT_TRUE(app->start());
    SettingsWindow& settings = app->settingsWindow();
    EXPECT_FALSE(settings.isVisible());
    EXPECT_TRUE(window().runCommand(Command::Settings));
    EXPECT_TRUE(settings.isVisible());

    auto* codec = settings.findChild<QComboBox*>(QStringLiteral("codec"));
    auto* close = settings.findChild<QPushButton*>(QStringLiteral("closeButton"));
    auto* fileSize = child<SkinnedLabel>("fileSizeLabel");
    codec->setCurrentIndex(3);
    close->click();
    EXPECT_EQ(app->config().codec, 3);
    EXPECT_FALSE(fileSize->isVisibleTo(&window()));
    EXPECT_EQ(child<SkinnedLabel>("formatLabel")->text(), QStringLiteral("FLAC"));

    EXPECT_TRUE(window().runCommand(Command::Settings));
    codec->setCurrentIndex(1);
    close->click();
    EXPECT_TRUE(fileSize->isVisibleTo(&window()));
    EXPECT_EQ(child<SkinnedLabel>("formatLabel")->text(), QStringLiteral("OGG"));

    // VOX switched on the Splitter page shows on the main window's indicator at once.
    settings.findChild<QRadioButton*>(QStringLiteral("vox"))->click();
    EXPECT_EQ(child<ToggleIndicator>("voxIndicator")->toolTip(), QStringLiteral("VOX:ON"));
}

// The VOX indicator leads to its settings, and "Use current level" there takes what the meter shows.
TEST_F(ApplicationTest, VoxIndicatorOpensTheSplitterPageWhoseButtonTakesTheLevelHeard)
{
    prepareSettings([](Config& c) { c.vox = true; });
    ASSERT_TRUE(app->start());
    SettingsWindow& settings = app->settingsWindow();
    emit child<ToggleIndicator>("voxIndicator")->clicked();
    EXPECT_TRUE(settings.isVisible());
    auto* pages = settings.findChild<QStackedWidget*>(QStringLiteral("pages"));
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("splitterPage"));

    // VOX works on the louder channel, so 3277 is expected and not 900. As a level that is 3277 /
    // 32768, about 0.1 of full scale, and 20 * log10(0.1) = -20 dB, the value the slider shows.
    source->deliver(900, 3277);
    settings.findChild<QPushButton*>(QStringLiteral("useCurrentLevel"))->click();
    EXPECT_EQ(app->config().threshold, 3277) << "the louder channel, as VOX compares";
    EXPECT_EQ(settings.findChild<QSlider*>(QStringLiteral("threshold"))->value(), -20);
}

// The Timer indicator names the next recording while the scheduler is on, as the clock moves on.
TEST_F(ApplicationTest, TimerIndicatorNamesTheNextRecording)
{
    prepareSettings([](Config&) {});
    ASSERT_TRUE(app->start());
    auto* timer = child<ToggleIndicator>("timerIndicator");
    EXPECT_EQ(timer->toolTip(), QStringLiteral("Timer:OFF"));
    auto* enable = app->schedulerWindow().findChild<QCheckBox*>(QStringLiteral("enableScheduler"));
    enable->click();
    EXPECT_EQ(timer->toolTip(), QStringLiteral("Timer:ON\nNo recording scheduled"));

    ScheduledEvent event;
    event.name = QStringLiteral("Morning show");
    // 30 December 1899 is day zero of these dates, so the value holds the time of day alone: 07:30
    // is 0.3125 of a day.
    event.startTime = toOleDate(QDate(1899, 12, 30), QTime(7, 30));
    event.stopTime = toOleDate(QDate(1899, 12, 30), QTime(9, 0));
    // The list begins with Monday, so these are Monday and Wednesday. With Monday's show over at
    // 09:00, the next one is on Wednesday.
    event.days = {true, false, true, false, false, false, false};
    // Added through the window's model and not by a click in the window, so the signal that tells
    // of the change is sent by hand on the next line.
    app->schedulerWindow().model().addEvent(event);
    emit app->schedulerWindow().scheduleChanged();
    // The test's clock reads Monday 10:00: this Monday's show is over.
    EXPECT_EQ(timer->toolTip(), QStringLiteral("Timer:ON\nNext: Wed 07:30, Morning show"));

    // A Wednesday at 10:00, an hour after that day's show has ended, so the next one is on Monday
    // again.
    clock.set(QDateTime(QDate(2026, 3, 4), QTime(10, 0)));
    // Nothing tells the indicator that the clock has moved. This is the event a resting pointer
    // sends, and the text has to be current once it has been handled.
    QHelpEvent hover(QEvent::ToolTip, QPoint(1, 1), timer->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(timer, &hover);
    EXPECT_EQ(timer->toolTip(), QStringLiteral("Timer:ON\nNext: Mon 07:30, Morning show"));

    enable->click();
    EXPECT_EQ(timer->toolTip(), QStringLiteral("Timer:OFF"));
}

// Opens the scheduler window by the command and by the indicator, then changes its switch, a
// column width and the list. After the close all three are read back from disk, the first two from
// the settings file and the event from its own.
TEST_F(ApplicationTest, SchedulerWindowOpensOnRequestAndKeepsItsSwitchAndColumnsAtExit)
{
    prepareSettings([](Config&) {});
    ASSERT_TRUE(app->start());
    SchedulerWindow& scheduler = app->schedulerWindow();
    EXPECT_FALSE(scheduler.isVisible());
    EXPECT_TRUE(window().runCommand(Command::Scheduler));
    EXPECT_TRUE(scheduler.isVisible());
    scheduler.hide();
    emit child<ToggleIndicator>("timerIndicator")->clicked();
    EXPECT_TRUE(scheduler.isVisible()) << "the Timer indicator opens it too";

    scheduler.findChild<QCheckBox*>(QStringLiteral("enableScheduler"))->click();
    EXPECT_TRUE(child<ToggleIndicator>("timerIndicator")->toolTip().startsWith(QStringLiteral("Timer:ON\n")));
    scheduler.findChild<QTableView*>(QStringLiteral("eventList"))->setColumnWidth(5, 99);
    ScheduledEvent event;
    event.name = QStringLiteral("Show");
    event.days[0] = true;
    app->scheduler().addEvent(event);

    app->closeWithoutQuestion();
    Config stored;
    loadSettings(QStringLiteral("quorin.xml"), stored, messages);
    EXPECT_TRUE(stored.schedulerEnabled);
    EXPECT_EQ(stored.schedulerColumns[5], 99);
    EventTable events;
    int count = 0;
    loadEvents(dataFolderPath() + QStringLiteral("events.xml"), events, count, messages);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(events[0].name, "Show");
}

// What the user commits is on disk at once: a crash or a power cut later loses none of it.
TEST_F(ApplicationTest, CommittedChangesAreSavedAtOnceNotOnlyAtExit)
{
    prepareSettings([](Config&) {});
    ASSERT_TRUE(app->start());
    const QString eventsPath = dataFolderPath() + QStringLiteral("events.xml");
    // Reads the names back from the file, not from the running program, so a change that was made
    // in memory but not saved shows as a difference.
    const auto storedEvents = [&] {
        EventTable events;
        int count = 0;
        loadEvents(eventsPath, events, count, messages);
        QStringList names;
        for (int i = 0; i < count; ++i)
            names.append(events[static_cast<std::size_t>(i)].name);
        return names;
    };

    for (const char* name : {"Morning", "Evening"}) {
        ScheduledEvent event;
        event.name = QLatin1String(name);
        event.days[0] = true;
        app->scheduler().addEvent(event);
    }
    // Moving the first row to the second place leaves Evening, Morning. Deleting row 0 afterwards
    // therefore removes Evening, which shows that the deletion goes by the new order.
    app->schedulerWindow().moveRow(0, 1);
    EXPECT_EQ(storedEvents(), (QStringList{QStringLiteral("Evening"), QStringLiteral("Morning")}));
    app->schedulerWindow().deleteEvent(0);
    EXPECT_EQ(storedEvents(), QStringList{QStringLiteral("Morning")});

    SettingsWindow& settings = app->settingsWindow();
    settings.findChild<QComboBox*>(QStringLiteral("codec"))->setCurrentIndex(kCodecOgg);
    settings.findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
    Config stored;
    loadSettings(QStringLiteral("quorin.xml"), stored, messages);
    EXPECT_EQ(stored.codec, kCodecOgg);
    EXPECT_TRUE(messages.shown.empty());
}

// The scheduler keeps time by itself: an event comes due while a box of the user's is open and
// its event loop is all that runs; the recording starts there, and the failure of the event's
// task is told after the start.
TEST_F(ApplicationTest, AnEventStartsWhileABoxIsOpenAndItsTaskFailureIsToldAfter)
{
    prepareSettings([](Config& c) {
        c.autoName = true;
        c.schedulerEnabled = true;
    });
    ASSERT_TRUE(app->start());
    clock.set(QDateTime(QDate(2026, 12, 15), QTime(20, 0)));
    ScheduledEvent event;
    event.name = QStringLiteral("Show");
    event.repeatMode = 1;
    event.startDate = toOleDate(clock.now().addSecs(60));
    event.stopDate = toOleDate(clock.now().addSecs(3600));
    event.runsTask = true;
    // A program that does not exist, so the task is sure to fail. The recording must start
    // regardless.
    event.taskCommand = QStringLiteral("/nonexistent/aurevant-no-such-program");
    app->scheduler().addEvent(event);

    bool startedInsideTheBox = false;
    bool boxClosed = false;
    // Opens the box from within the event loop, as a click would. box.exec() then runs a loop of
    // its own, and the code below the call waits until the box closes.
    QTimer::singleShot(0, [&] {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Busy"), QStringLiteral("A box of the user's"));
        QElapsedTimer open;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The clock jumps past the event's start at 20:01 after 100 ms, when the box is
            // already open. Nothing here calls checkSchedule(): the scheduler has to notice by its
            // own timer.
            if (open.elapsed() > 100)
                clock.set(QDateTime(QDate(2026, 12, 15), QTime(20, 2)));
            startedInsideTheBox = app->recorder().writing();
            // The box closes as soon as the recording runs, or after 5 s without one, so a
            // scheduler that does not react fails the check instead of blocking. The outer limit
            // of 10 s is longer, to let this one come first.
            if (startedInsideTheBox || open.elapsed() > 5000)
                box.done(0);
        });
        open.start();
        poll.start(20);
        box.exec();
        boxClosed = true;
    });
    QDeadlineTimer deadline(10000);
    while (!boxClosed && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(boxClosed);
    EXPECT_TRUE(startedInsideTheBox);
    // The failure is told from the event loop after the start, so one more turn may be needed
    // before the message is there.
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
        QStringLiteral("Scheduler error: /nonexistent/aurevant-no-such-program: No such file or directory"));
    EXPECT_TRUE(app->recorder().writing());
    EXPECT_EQ(app->scheduler().eventStatus(1), QStringLiteral("Record..."));
}

// The browser, its folder tree and the thread that reads it come with its first use.
TEST_F(ApplicationTest, TheBrowserIsMadeWhenFirstAskedFor)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    ASSERT_TRUE(app->start());
    // Counts the browser windows that exist. Calling app->browser() for this would make one, so
    // the windows of the whole process are searched instead.
    const auto browsers = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::count_if(windows.begin(), windows.end(),
            [](const QWidget* w) { return qobject_cast<const RecordingBrowser*>(w) != nullptr; });
    };
    EXPECT_EQ(browsers(), 0);
    // A recording that ends meanwhile and a hidden window ask nothing of it.
    EXPECT_TRUE(app->runCommand(Command::Record));
    source->deliver(3000, 3000);
    EXPECT_TRUE(app->runCommand(Command::Stop));
    source->deliver(0, 0);
    settle();
    window().show();
    // Putting the window away hides an open browser too; doing so must not make one just to hide
    // it.
    window().minimiseToTray();
    QCoreApplication::processEvents();
    EXPECT_EQ(browsers(), 0);

    window().restoreFromTray();
    EXPECT_TRUE(window().runCommand(Command::Browser));
    EXPECT_EQ(browsers(), 1);
    EXPECT_TRUE(app->browser().isVisible());
    EXPECT_TRUE(window().runCommand(Command::Browser));
    EXPECT_EQ(browsers(), 1) << "made once";
}

// Follows the browser through a recording: it opens on the output folder, lists the finished file,
// and a rename there changes the recorder's last file as well. The list is read on another thread,
// so the test waits for listingFinished before it counts rows.
TEST_F(ApplicationTest, TheBrowserOpensOnTheOutputFolderListsAFinishedRecordingAndHidesWithTheWindow)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    ASSERT_TRUE(app->start());
    RecordingBrowser& browser = app->browser();
    EXPECT_FALSE(browser.isVisible());
    // Set up before the click that starts the listing, so its signal cannot be missed.
    QSignalSpy listed(&browser, &RecordingBrowser::listingFinished);
    emit child<FadeButton>("folderButton")->clicked();
    EXPECT_TRUE(browser.isVisible());
    EXPECT_EQ(browser.folder(), QDir::cleanPath(output.path()));
    ASSERT_TRUE(listed.wait(5000));
    EXPECT_EQ(browser.sortedModel().rowCount(), 0);

    app->recorder().start();
    source->deliver(1000, -2000);
    app->recorder().stop();
    source->deliver(0, 0);
    const QString recorded = app->recorder().lastFile();
    ASSERT_TRUE(QFile::exists(recorded));
    // The file was closed at the stop, on the recorder's thread: the list is read afterwards.
    EXPECT_EQ(browser.sortedModel().rowCount(), 0);
    ASSERT_TRUE(listed.wait(5000));
    ASSERT_EQ(browser.sortedModel().rowCount(), 1);
    const QString name = QFileInfo(recorded).fileName();
    EXPECT_EQ(browser.sortedModel().index(0, 0).data().toString(), name);

    // A rename through the browser takes the last recording with it.
    ASSERT_TRUE(browser.selectFile(name));
    QString newName;
    // The new name is given without an extension; the file keeps its own, so the last recording
    // becomes renamed.wav.
    ASSERT_TRUE(browser.renameFile(name, QStringLiteral("renamed"), newName));
    EXPECT_EQ(app->recorder().lastFile(), QDir(output.path()).filePath(QStringLiteral("renamed.wav")));

    window().minimiseToTray();
    EXPECT_FALSE(browser.isVisible());
    EXPECT_TRUE(messages.shown.empty());
}

// Plays from the browser during a take, after it, and from the main window with the browser open.
// The files hold no playable audio, so an attempt shows as one message and as a change of the last
// file, while a refused one leaves no trace.
TEST_F(ApplicationTest, PlayInTheBrowserDoesNothingWhileARecordingRuns)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    const QString old = QDir(output.path()).filePath(QStringLiteral("old.wav"));
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x')); // listed, though it plays nothing
    file.close();
    ASSERT_TRUE(app->start());
    RecordingBrowser& browser = app->browser();
    QSignalSpy listed(&browser, &RecordingBrowser::listingFinished);
    EXPECT_TRUE(window().runCommand(Command::Browser));
    ASSERT_TRUE(listed.wait(5000));
    ASSERT_TRUE(browser.selectFile(QStringLiteral("old.wav")));

    app->recorder().start();
    source->deliver(1000, -2000);
    browser.play();
    EXPECT_FALSE(app->playback().playing());
    EXPECT_EQ(app->recorder().status(), RecorderStatus::Recording);
    EXPECT_TRUE(app->recorder().writing());
    EXPECT_TRUE(messages.shown.empty());
    app->recorder().stop();
    source->deliver(0, 0);

    // Once it has stopped, Play takes the file as the last one and tries it.
    browser.play();
    EXPECT_EQ(app->recorder().lastFile(), old);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Cannot play")))
        << messages.shown[0].text.toStdString();

    // The window's Play, with the list open, plays the file selected there.
    const QString elsewhere = QDir(configHome.path()).filePath(QStringLiteral("elsewhere.wav"));
    QFile other(elsewhere);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(QByteArray(4096, 'x'));
    other.close();
    // Points the last file at another folder and clears the messages. If Play used the last
    // recording, this path would remain; it has to change to the file selected in the list.
    app->recorder().setLastFile(elsewhere);
    messages.shown.clear();
    EXPECT_TRUE(window().runCommand(Command::Play));
    EXPECT_EQ(app->recorder().lastFile(), old);
    EXPECT_EQ(messages.shown.size(), 1u);
}

// Checks the setting twice: from the stored value at the start, and by a click in the settings
// window while the main window is shown. Qt hides a window when setWindowFlags() changes it, so
// its visibility and place are compared with those before the click.
TEST_F(ApplicationTest, StayOnTopFollowsTheSettingAtStartAndAtOnce)
{
    prepareSettings([](Config& c) { c.stayOnTop = true; });
    ASSERT_TRUE(app->start());
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    app->showAtStart();
    ASSERT_TRUE(window().isVisible());
    const QPoint place = window().pos();
    app->settingsWindow().findChild<QCheckBox*>(QStringLiteral("stayOnTop"))->click();
    EXPECT_FALSE(app->config().stayOnTop);
    EXPECT_FALSE(window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window().isVisible()); // changing the flag does not hide or move the window
    EXPECT_EQ(window().pos(), place);
}

// Shows the program once with the update check forbidden and once with it allowed. The state is
// read before the event loop runs again, so a check that was started cannot have ended yet.
TEST_F(ApplicationTest, FirstShowChecksForUpdatesOnlyWhenAllowed)
{
    for (const bool allowed : {false, true}) {
        prepareSettings([&](Config& c) {
            c.checkForUpdates = allowed;
            c.updateAddress = QStringLiteral("https://127.0.0.1:1/version.txt"); // refused at once
        });
        Application fresh(clock, seams());
        ASSERT_TRUE(fresh.start());
        fresh.showAtStart();
        EXPECT_EQ(fresh.settingsWindow().updateCheck().running(), allowed);
        fresh.mainWindow().hide();
    }
    EXPECT_TRUE(messages.shown.empty());
}

// Started out of sight, the program asks the network nothing until its window is first seen, and
// then once.
TEST_F(ApplicationTest, AHiddenStartChecksForUpdatesOnceAtTheFirstShow)
{
    const auto settingsWindows = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::count_if(windows.begin(), windows.end(),
            [](const QWidget* w) { return qobject_cast<const SettingsWindow*>(w) != nullptr; });
    };
    struct Case {
        const char* name;
        bool minimised;
        bool forSchedule;
    };
    // Offscreen there is no tray: minimised puts the window on the taskbar, the schedule shows nothing.
    for (const Case& hidden : {Case{"minimised", true, false}, Case{"for the schedule", false, true}}) {
        SCOPED_TRACE(hidden.name);
        prepareSettings([&](Config& c) {
            c.startMinimised = hidden.minimised;
            c.checkForUpdates = true;
            c.updateAddress = QStringLiteral("https://127.0.0.1:1/version.txt"); // refused at once
        });
        Application fresh(clock, seams());
        ASSERT_TRUE(fresh.start());
        fresh.showAtStart(hidden.forSchedule);
        QCoreApplication::processEvents();
        // Both ways of starting out of sight pass here: a window that is not visible, and one that
        // is minimised on the taskbar.
        ASSERT_FALSE(fresh.mainWindow().isVisible() && !fresh.mainWindow().isMinimized());
        EXPECT_EQ(settingsWindows(), 0) << "no check, and no settings window for it";

        fresh.bringToFront();
        QCoreApplication::processEvents();
        ASSERT_EQ(settingsWindows(), 1);
        UpdateCheck& check = fresh.settingsWindow().updateCheck();
        EXPECT_TRUE(check.running());
        QSignalSpy finished(&check, &UpdateCheck::finished);
        // Waits for the refused check to end. Only then does a check that is not running after the
        // second show mean that no new one was started.
        ASSERT_TRUE(finished.wait());

        fresh.mainWindow().hide();
        fresh.bringToFront();
        QCoreApplication::processEvents();
        EXPECT_FALSE(check.running()) << "checked once";
        EXPECT_FALSE(fresh.settingsWindow().isVisible());
        fresh.mainWindow().hide();
    }
    EXPECT_TRUE(messages.shown.empty());
}

// What the settings window would apply at once holds from the start without it; the window comes
// with its first use, as it was stored.
TEST_F(ApplicationTest, TheSettingsWindowIsMadeAtItsFirstUse)
{
    // Counts the existing settings windows without asking for one, since app->settingsWindow()
    // would make it.
    const auto settingsWindows = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::count_if(windows.begin(), windows.end(),
            [](const QWidget* w) { return qobject_cast<const SettingsWindow*>(w) != nullptr; });
    };
    prepareSettings([](Config& c) {
        c.stayOnTop = true;
        c.hotkeysDisabled = true;
        c.checkForUpdates = false;
    });
    ASSERT_TRUE(app->start());
    app->showAtStart();
    QCoreApplication::processEvents();
    // The flag is already in place although the count below shows no settings window, so the start
    // applies the setting by itself.
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(app->hotkeyId(Command::Record), 0);
    EXPECT_EQ(settingsWindows(), 0);

    EXPECT_TRUE(window().runCommand(Command::Settings));
    ASSERT_EQ(settingsWindows(), 1);
    SettingsWindow& settings = app->settingsWindow();
    EXPECT_TRUE(settings.isVisible());
    EXPECT_TRUE(settings.findChild<QCheckBox*>(QStringLiteral("stayOnTop"))->isChecked());
    EXPECT_FALSE(settings.findChild<QCheckBox*>(QStringLiteral("globalShortcuts"))->isChecked());
    EXPECT_EQ(settings.findChild<QLabel*>(QStringLiteral("shortcutMechanism"))->text(),
        QStringLiteral("Global shortcuts are off; the keys of the main window still work."));
    // Making the window loads the stored values into its controls. That must not switch the main
    // window's flag off or hide it.
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window().isVisible());
    settings.hide();
    EXPECT_TRUE(window().runCommand(Command::Settings));
    EXPECT_EQ(settingsWindows(), 1) << "made once";
}

// Message boxes and every standard window take the program's dark look, not the desktop's light one.
TEST(DarkTheme, ReachesMessageBoxesAndDialogs)
{
    applyDarkTheme();
    QMessageBox box(QMessageBox::Information, QStringLiteral("Aurevant"), QStringLiteral("text"));
    // Lightness runs from 0 to 255, so the limits ask for a dark ground and light text and leave
    // the exact colours open. The dialog has to share the box's ground.
    EXPECT_LT(box.palette().color(QPalette::Window).lightness(), 80);
    EXPECT_GT(box.palette().color(QPalette::WindowText).lightness(), 180);
    QDialog dialog;
    EXPECT_EQ(dialog.palette().color(QPalette::Window), box.palette().color(QPalette::Window));
}

// The test program has no help page at the installed place, so the command ends in an error that
// names it. cleanPath() removes the "..": a program in /usr/bin would look in /usr/share/aurevant.
// The command still returns true, as it was carried out.
TEST_F(ApplicationTest, MissingHelpPageNamesTheInstalledPlace)
{
    prepareSettings([](Config&) {});
    ASSERT_TRUE(app->start());
    EXPECT_TRUE(window().runCommand(Command::Help));
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString installed =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/aurevant/aurvox.html"));
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Unable to open help file ") + installed);
    EXPECT_EQ(messages.shown[0].icon, UserMessages::Icon::Error);
}

} // namespace
