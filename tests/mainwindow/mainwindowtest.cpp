/*
 * Drives the real main window with a fake audio source, a fake clock and recorded message boxes,
 * and checks what it shows and saves. A test may write a settings file first; startUp() then loads
 * it and creates the source through the injected factory. After that the recording controller
 * starts, pauses and stops, while blocks delivered by the fake source move the recording on.
 * Settings and recordings go to temporary folders.
 */
#include "mainwindow/mainwindow.h"
#include "controls/fadebutton.h"
#include "controls/skinnedlabel.h"
#include "controls/vumeter.h"
#include "controls/toggleindicator.h"
#include "fakeaudiosource.h"
#include "settings/config.h"
#include "settings/settingsfile.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

// The window with its message boxes answered by the test.
class TestWindow : public MainWindow {
public:
    TestWindow(Config& config, const Clock& clock, MainWindowServices services)
        : MainWindow(config, clock, std::move(services))
    { }
    // Both overrides hand the call to the recorder instead of opening a dialog, which would wait
    // for a user who is not there.
    void showMessage(Icon icon, const QString& caption, const QString& text) override
    {
        messages.showMessage(icon, caption, text);
    }
    bool askYesNo(Icon icon, const QString& caption, const QString& text) override
    {
        return messages.askYesNo(icon, caption, text);
    }
    // Tests put the replies to coming questions into answers before they act, and read what was
    // displayed from shown, which keeps growing over the whole test.
    RecordedMessages messages;
};

class MainForm : public testing::Test {
protected:
    MainForm()
    {
        // Set before the window is built, so that whatever looks up the configuration folder finds
        // the temporary one.
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        config.outputFolder = output.path();
        config.codec = 2;
        MainWindowServices services;
        // Runs during startUp(), not while the window is constructed, so a test can still change
        // adapters after the fixture is ready.
        services.createSource = [this](UserMessages&) {
            auto fake = std::make_unique<FakeAudioSource>();
            fake->adapters = adapters;
            // Only a borrowed pointer: ownership goes out with the returned unique_ptr, so source
            // must not be used once its owner has destroyed it.
            source = fake.get();
            return fake;
        };
        form = std::make_unique<TestWindow>(config, clock, std::move(services));
    }

    // The settings file as the program would read it at start.
    void prepareSettings(const std::function<void(Config&)>& change)
    {
        // A separate object, not the fixture's config: a value that turns up in config after
        // startUp() must have come through the file.
        Config stored;
        stored.outputFolder = output.path();
        stored.codec = 2;
        change(stored);
        // Also succeeds when the folder exists, so a test may prepare settings repeatedly, as the
        // codec test does in its loop.
        QDir().mkpath(dataFolderPath());
        saveSettings(QStringLiteral("quorin.xml"), stored);
    }
    // The name is appended without a separator, so dataFolderPath() has to end with one.
    QString settingsPath() const { return dataFolderPath() + QStringLiteral("quorin.xml"); }
    // Matches both object name and type, and gives null if either differs; renaming a widget in
    // the window means renaming it in these tests.
    template <typename T> T* child(const char* name) { return form->findChild<T*>(QLatin1String(name)); }

    QTemporaryDir configHome;
    QTemporaryDir output;
    FakeClock clock;
    Config config;
    int adapters = 1;
    // Null until the factory has run.
    FakeAudioSource* source = nullptr;
    // Declared last and so destroyed first, while the config, the clock and the folders it works
    // with still exist.
    std::unique_ptr<TestWindow> form;
};

// The settings file differs from the defaults in VOX and level, which lets the test follow them
// into the config, the source and the indicator.
TEST_F(MainForm, StartsReadyWithTheSkinShapeAndOpensTheSource)
{
    prepareSettings([](Config& c) {
        c.vox = true;
        c.recordLevel = 70;
    });
    ASSERT_TRUE(form->startUp());
    EXPECT_EQ(form->size(), QSize(416, 241));
    const QRegion shape = form->mask();
    EXPECT_FALSE(shape.contains(QPoint(0, 0))); // the rounded corner is outside
    EXPECT_TRUE(shape.contains(QPoint(200, 120)));
    EXPECT_FALSE(shape.contains(QPoint(415, 120))); // the last column never is inside

    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->opened);
    EXPECT_EQ(source->openedFormat.samplesPerSec, 48000u);
    EXPECT_EQ(source->level, 70);
    EXPECT_TRUE(config.vox);

    EXPECT_EQ(child<SkinnedLabel>("fstatus")->text(), QStringLiteral("Ready"));
    EXPECT_EQ(child<SkinnedLabel>("dformat")->text(), QStringLiteral("WAV"));
    EXPECT_EQ(child<SkinnedLabel>("dbitrate")->text(), QStringLiteral("High"));
    EXPECT_EQ(child<SkinnedLabel>("dsamplerate")->text(), QStringLiteral("48000Hz"));
    EXPECT_EQ(child<SkinnedLabel>("dmode")->text(), QStringLiteral("Stereo"));
    EXPECT_EQ(child<ToggleIndicator>("dvox")->toolTip(), QStringLiteral("VOX:ON"));
    EXPECT_EQ(child<ToggleIndicator>("dtimer")->toolTip(), QStringLiteral("Timer:OFF"));
    EXPECT_TRUE(child<FadeButton>("Start")->buttonEnabled());
    EXPECT_FALSE(child<FadeButton>("Stop")->buttonEnabled());
    EXPECT_FALSE(child<FadeButton>("pause")->buttonEnabled());
    // Offscreen there is no X11 connection: the hotkeys stay unregistered, silently.
    EXPECT_EQ(form->hotkeyId(MainWindow::HotStart), 0);
    // A normal start must not raise a message box, even with no hotkeys registered.
    EXPECT_TRUE(form->messages.shown.empty());
}

TEST_F(MainForm, InformationLabelsFollowTheCodec)
{
    struct Case {
        int codec;
        const char* format;
        const char* bitrate;
        bool sizeShown;
    };
    const Case cases[] = {{0, "MP3", "128K", true}, {1, "OGG", "VBR", true}, {3, "FLAC", "VBR", false}};
    for (const Case& c : cases) {
        prepareSettings([&](Config& stored) {
            stored.codec = c.codec;
            // Index 5 stands for the 128K expected with codec 0; the other two codecs show VBR
            // with the same index.
            stored.mp3BitrateIndex = 5;
            stored.schedulerEnabled = true;
        });
        // Each case gets its own config and window, so no label can keep a value from the case
        // before.
        Config fresh;
        TestWindow window(fresh, clock, [this] {
            MainWindowServices services;
            services.createSource = [](UserMessages&) { return std::make_unique<FakeAudioSource>(); };
            return services;
        }());
        ASSERT_TRUE(window.startUp());
        EXPECT_EQ(window.findChild<SkinnedLabel*>(QStringLiteral("dformat"))->text(), QLatin1String(c.format));
        EXPECT_EQ(window.findChild<SkinnedLabel*>(QStringLiteral("dbitrate"))->text(), QLatin1String(c.bitrate));
        // The window is never shown here, so isVisible() would be false for every case;
        // isVisibleTo() tells whether the label would appear with its window.
        EXPECT_EQ(window.findChild<SkinnedLabel*>(QStringLiteral("ffile"))->isVisibleTo(&window), c.sizeShown);
        EXPECT_EQ(window.findChild<ToggleIndicator*>(QStringLiteral("dtimer"))->toolTip(), QStringLiteral("Timer:ON"));
    }
}

TEST_F(MainForm, NoSoundDeviceEndsTheStart)
{
    // Still in time, because the source is created only in startUp().
    adapters = 0;
    EXPECT_FALSE(form->startUp());
    ASSERT_EQ(form->messages.shown.size(), 1u);
    EXPECT_EQ(form->messages.shown[0].caption, QStringLiteral("Sound card enumeration error!"));
}

TEST_F(MainForm, StatusLabelAndButtonsFollowTheRecording)
{
    prepareSettings([](Config& c) { c.autoName = true; });
    ASSERT_TRUE(form->startUp());
    form->controller().start();
    // The two values are the left and right samples; the block carries the started recording on to
    // the status checked next.
    source->deliver(1000, -2000);
    auto* status = child<SkinnedLabel>("fstatus");
    EXPECT_EQ(status->text(), QStringLiteral("Recording"));
    EXPECT_EQ(status->colour(), MainWindow::kRecordingColour);
    EXPECT_FALSE(child<FadeButton>("Start")->buttonEnabled());
    EXPECT_TRUE(child<FadeButton>("Stop")->buttonEnabled());
    EXPECT_TRUE(child<SkinnedLabel>("fname")->text().startsWith(QStringLiteral("File:  ")));
    EXPECT_EQ(child<SkinnedLabel>("fname")->toolTip(), form->controller().currentFile());

    form->controller().togglePause();
    EXPECT_EQ(status->text(), QStringLiteral("Pause"));
    EXPECT_EQ(status->colour(), QColor(Qt::yellow));
    form->controller().stop();
    // stop() only asks for the end: the file is closed when the next block arrives, so without
    // this one the status would not be back at Ready.
    source->deliver(0, 0);
    EXPECT_EQ(status->text(), QStringLiteral("Ready"));
    EXPECT_TRUE(QFile::exists(form->controller().lastFile()));
}

// With VOX on and silence coming in, the controller is armed but has no file open. Closing must
// ask even then, and a refusal must leave both the window and the listening as they were.
TEST_F(MainForm, ClosingWhileOnlyListeningAsks)
{
    prepareSettings([](Config& c) {
        c.vox = true;
        c.confirmExit = true;
    });
    ASSERT_TRUE(form->startUp());
    form->show();
    form->controller().start();
    source->deliver(0, 0); // quiet: listening, nothing written
    ASSERT_TRUE(form->controller().armed());
    ASSERT_FALSE(form->controller().writing());

    form->messages.answers = {false};
    form->close();
    ASSERT_EQ(form->messages.shown.size(), 1u);
    EXPECT_EQ(form->messages.shown[0].text, QStringLiteral("Do you want to stop recording and exit?"));
    EXPECT_FALSE(form->closed());
    EXPECT_TRUE(form->controller().armed());
    EXPECT_TRUE(form->isVisible());

    // Moves the window between the two attempts, so that the saved position is one taken at
    // closing.
    form->move(321, 123);
    form->messages.answers = {true};
    form->close();
    EXPECT_TRUE(form->closed());
    // Two in total: the refused question is still in the list.
    EXPECT_EQ(form->messages.shown.size(), 2u);

    Config saved;
    loadSettings(QStringLiteral("quorin.xml"), saved, form->messages);
    // Compared with the window's actual place rather than 321 and 123, which a platform need not
    // grant exactly.
    EXPECT_EQ(saved.windowX, form->x());
    EXPECT_EQ(saved.windowY, form->y());
    EXPECT_TRUE(saved.vox);
}

TEST_F(MainForm, ReadyClosesWithoutQuestionAndSystemCloseNeverAsks)
{
    prepareSettings([](Config& c) {
        c.autoName = true;
        // Confirmation is on, so the missing question is due to closeWithoutQuestion() and not to
        // the setting.
        c.confirmExit = true;
    });
    ASSERT_TRUE(form->startUp());
    form->show();
    form->controller().start();
    source->deliver(3000, 3000);
    ASSERT_TRUE(form->controller().writing());
    // Noted while the file is open; after closing, the same path must be reported as the last
    // file. No further block is delivered, so closing has to finish the recording itself.
    const QString file = form->controller().currentFile();

    form->closeWithoutQuestion();
    EXPECT_TRUE(form->closed());
    EXPECT_TRUE(form->messages.shown.empty());
    EXPECT_FALSE(form->controller().writing());
    EXPECT_EQ(form->controller().lastFile(), file);
    EXPECT_TRUE(QFile::exists(settingsPath()));
}

TEST_F(MainForm, MeterFollowsThePeaksAndFalls)
{
    prepareSettings([](Config&) {});
    ASSERT_TRUE(form->startUp());
    form->show();
    // One meter step is 1093 sample units: 32767 / 1093 gives 29 whole steps, and 3279 gives
    // exactly 3.
    source->deliver(32767, 1093 * 3);
    form->refreshVisuals();
    auto* meter = form->findChild<VuMeter*>(QStringLiteral("VUmeter"));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->displayedLeft(), 29);
    EXPECT_EQ(meter->displayedRight(), 3);
    source->deliver(0, 0);
    form->refreshVisuals();
    // Silence does not drop the bars to zero at once; one refresh lowers them by two steps, 29 to
    // 27 and 3 to 1.
    EXPECT_EQ(meter->displayedLeft(), 27);
    EXPECT_EQ(meter->displayedRight(), 1);
}

} // namespace
