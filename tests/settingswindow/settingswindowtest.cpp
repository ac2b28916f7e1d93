/*
 * Drives the settings window by setting child widgets found by name, then checks the config record
 * it writes into, the signals it emits, and the messages and opened links the test doubles
 * collect. The window is built and loaded on first use, so a test fills the record first; a record
 * changed after that needs loadSettings() again to reach the fields. Widgets store their value as
 * they change, while settingsStored is emitted when the window closes. The lists on the source
 * page arrive later from a provider, so those tests run the event loop until the entries are
 * there.
 */
#include "settingswindow/settingswindow.h"
#include "settings/config.h"
#include "settings/systemhelpers.h"
#include "settingswindow/formatpage.h"
#include "settingswindow/splitterpage.h"
#include "support/fakes.h"
#include "writers/codectable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <limits>

using namespace aurevant;

namespace {

// The settings window over a settings record of the test's, with its desktop actions and message
// boxes answered by the test.
class SettingsWindowTest : public testing::Test {
protected:
    SettingsWindowTest()
    {
        // Points the XDG config folder at a temporary directory before any window exists, so that
        // what is looked up or written there, such as an autostart entry, stays apart from the
        // user's own.
        qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
        config.outputFolder = configHome.path();
    }
    // Builds the window on the first call and returns the same one afterwards. Values put into the
    // record before that call are the ones loaded; child() comes through here too, so even a plain
    // lookup can trigger the load.
    SettingsWindow& window()
    {
        if (!m_window) {
            DesktopActions desktop;
            desktop.openUrl = [this](const QUrl& url) { opened.push_back(url); };
            // The answer is read when the dialog would open, not when the window is built, so a
            // test can change chosenFolder between clicks. An empty string stands for a cancelled
            // dialog.
            desktop.chooseFolder = [this](QWidget*, const QString&) { return chosenFolder; };
            m_window = std::make_unique<SettingsWindow>(config, names, clock, messages, desktop);
            m_window->setRecordingRate(44100);
            m_window->loadSettings();
        }
        return *m_window;
    }
    template <typename T> T* child(const char* name)
    {
        T* found = window().findChild<T*>(QLatin1String(name));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void. A missing widget is reported by name and null is still returned.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void pressClose() { child<QPushButton>("closeButton")->click(); }

    QTemporaryDir configHome;
    Config config;
    QStringList names;
    FakeClock clock;
    RecordedMessages messages;
    std::vector<QUrl> opened;
    QString chosenFolder;

private:
    // Last member, so it is destroyed first, while the record, the fakes and the lists its
    // callbacks write to still exist.
    std::unique_ptr<SettingsWindow> m_window;
};

TEST_F(SettingsWindowTest, LabelsAreSetWhenTheWindowLoads)
{
    // The slider positions of a fresh window equal these stored values, so no change signal
    // would set the labels.
    config.mp3BitrateIndex = 10;
    config.oggQuality = 0;
    config.opusKbps = 32;
    // Level 1 of 32768 is 20*log10(1/32768), about -90.3 dB, which is shown as -90 dB.
    config.threshold = 1;
    config.silenceSeconds = 0;
    // The first child() call builds the window, so the record has to be complete by this line.
    EXPECT_EQ(child<QLabel>("mp3Bitrate")->text(), QStringLiteral("Bitrate: ~ 56Kbit"));
    EXPECT_EQ(child<QLabel>("oggBitrate")->text(), QStringLiteral("Bitrate: ~ 64Kbit"));
    EXPECT_EQ(child<QLabel>("opusBitrateLabel")->text(), QStringLiteral("32 kbit/s"));
    EXPECT_EQ(child<QLineEdit>("thresholdText")->text(), QStringLiteral("-90 dB"));
    EXPECT_EQ(child<QLineEdit>("silenceText")->text(), QStringLiteral("0 sec"));
}

TEST_F(SettingsWindowTest, LabelsFollowTheSlidersToBothEnds)
{
    struct Case {
        const char* slider;
        int position;
        const char* label;
        const char* text;
    };
    // Positions outside a slider's range are clamped by QSlider: 0 and 999 on the Opus slider end
    // at 32 and 256. The other rows take both ends of a range and, for some sliders, a value
    // between.
    const Case cases[] = {
        {"mp3Quality", 0, "mp3Bitrate", "Bitrate: ~ 56Kbit"},
        {"mp3Quality", 5, "mp3Bitrate", "Bitrate: ~ 128Kbit"}, // bitrate index 5 at 44100 Hz
        {"mp3Quality", 10, "mp3Bitrate", "Bitrate: ~ 320Kbit"},
        {"oggQuality", 0, "oggBitrate", "Bitrate: ~ 64Kbit"},
        {"oggQuality", 10, "oggBitrate", "Bitrate: ~ 500Kbit"},
        {"opusBitrate", 0, "opusBitrateLabel", "32 kbit/s"},
        {"opusBitrate", 96, "opusBitrateLabel", "96 kbit/s"},
        {"opusBitrate", 999, "opusBitrateLabel", "256 kbit/s"},
        {"threshold", -90, "thresholdText", "-90 dB"},
        {"threshold", -26, "thresholdText", "-26 dB"},
        {"threshold", 0, "thresholdText", "0 dB"},
        {"silence", 0, "silenceText", "0 sec"},
        {"silence", 60, "silenceText", "60 sec"},
    };
    for (const Case& c : cases) {
        child<QSlider>(c.slider)->setValue(c.position);
        // The name may belong to a label or to a line edit. The lookup for a label goes to
        // findChild directly, since child() would record a failure when it finds none.
        const QString text = window().findChild<QLabel*>(QLatin1String(c.label)) ? child<QLabel>(c.label)->text()
                                                                                 : child<QLineEdit>(c.label)->text();
        EXPECT_EQ(text, QLatin1String(c.text)) << c.slider << " at " << c.position;
    }
    // The threshold and the silence are stored as they move.
    EXPECT_EQ(config.threshold, 32768);
    EXPECT_EQ(config.silenceSeconds, 60);
}

// The slider is in dB, as its label and its text; the setting stays a sample level.
TEST_F(SettingsWindowTest, ThresholdSliderMovesInDecibelsAndStoresTheLevel)
{
    auto* slider = child<QSlider>("threshold");
    EXPECT_EQ(slider->minimum(), SplitterPage::kLowestThresholdDecibels);
    EXPECT_EQ(slider->maximum(), 0);
    // The level is 32768 * 10^(dB/20), rounded: -20 dB gives 3276.8, stored as 3277, and -6 dB
    // gives about 16422.9, stored as 16423.
    const struct {
        int decibels;
        int level;
    } cases[] = {{-60, 33}, {-40, 328}, {-20, 3277}, {-6, 16423}};
    for (const auto& c : cases) {
        slider->setValue(c.decibels);
        EXPECT_EQ(config.threshold, c.level) << c.decibels;
        EXPECT_EQ(child<QLineEdit>("thresholdText")->text(), QStringLiteral("%1 dB").arg(c.decibels));
    }
}

// Showing a stored level puts the slider at its dB without storing the level of that position.
TEST_F(SettingsWindowTest, LoadingLeavesTheStoredThresholdAsItIs)
{
    config.threshold = 1635; // -26 dB, whose own level is 1642
    // Called for its effect: this builds the window and loads the record into the fields.
    window();
    EXPECT_EQ(child<QSlider>("threshold")->value(), -26);
    EXPECT_EQ(config.threshold, 1635);
}

TEST_F(SettingsWindowTest, TypedThresholdMovesTheSliderAndIsStored)
{
    struct Case {
        const char* typed;
        int level; // stored
        int position;
        const char* shown;
    };
    // The rows build on each other: the last two are not numbers and expect the 32768 left by the
    // row before them. A typed value outside the range is brought to its nearest end, so -120
    // stores 1 and 6 stores 32768. A comma works as the decimal sign: -12,5 dB gives about 7770.5,
    // stored as 7771.
    const Case cases[] = {
        {"-40", 328, -40, "-40 dB"},
        {"-40.4 dB", 313, -40, "-40 dB"}, // the typed level, not the position's
        {" -12,5dB ", 7771, -12, "-12 dB"},
        {"−30", 1036, -30, "-30 dB"}, // a typographic minus
        {"-120", 1, -90, "-90 dB"},
        {"6", 32768, 0, "0 dB"},
        {"loud", 32768, 0, "0 dB"}, // not a number: the stored level is shown again
        {"", 32768, 0, "0 dB"},
    };
    auto* text = child<QLineEdit>("thresholdText");
    EXPECT_FALSE(text->isReadOnly());
    for (const Case& c : cases) {
        // Read as UTF-8 because the typographic minus in one row does not exist in Latin-1.
        text->setText(QString::fromUtf8(c.typed));
        // setText alone does not count as finished editing; the Return key is what commits the
        // text.
        QTest::keyClick(text, Qt::Key_Return);
        EXPECT_EQ(config.threshold, c.level) << c.typed;
        EXPECT_EQ(child<QSlider>("threshold")->value(), c.position) << c.typed;
        EXPECT_EQ(text->text(), QLatin1String(c.shown)) << c.typed;
    }
}

TEST_F(SettingsWindowTest, UseCurrentLevelTakesThePeakHeardNow)
{
    auto* button = child<QPushButton>("useCurrentLevel");
    EXPECT_FALSE(button->isEnabled()) << "nothing to read the level from";
    int heard = 3277;
    // Captured by reference, so each click reads the value the loop has just set. Setting a source
    // is also what enables the button.
    window().setCurrentLevelSource([&heard] { return heard; });
    ASSERT_TRUE(button->isEnabled());
    // The heard level is stored exactly and only the position is rounded: 100 is about -50.3 dB
    // and shows as -50, while 32767 shows as 0 dB but is not raised to 32768. Silence, level 0,
    // has no finite dB value and is stored as 1.
    const struct {
        int heard;
        int stored;
        int position;
    } cases[] = {{3277, 3277, -20}, {100, 100, -50}, {0, 1, -90}, {32767, 32767, 0}};
    for (const auto& c : cases) {
        heard = c.heard;
        button->click();
        EXPECT_EQ(config.threshold, c.stored) << c.heard;
        EXPECT_EQ(child<QSlider>("threshold")->value(), c.position) << c.heard;
        EXPECT_EQ(child<QLineEdit>("thresholdText")->text(), QStringLiteral("%1 dB").arg(c.position)) << c.heard;
    }
}

TEST_F(SettingsWindowTest, ShowPageOpensTheWindowAtThatPage)
{
    auto* pages = child<QStackedWidget>("pages");
    ASSERT_NE(pages, nullptr);
    window().showPage(SettingsWindow::Page::Splitter);
    EXPECT_TRUE(window().isVisible());
    // qobject_cast gives null for a page of another type, so a non-null result shows that the
    // splitter page is the current one.
    EXPECT_NE(qobject_cast<SplitterPage*>(pages->currentWidget()), nullptr);
    EXPECT_EQ(child<QListWidget>("navigation")->currentItem()->text(), QStringLiteral("Splitter"));
    window().showPage(SettingsWindow::Page::About);
    EXPECT_EQ(child<QListWidget>("navigation")->currentItem()->text(), QStringLiteral("About"));
}

TEST_F(SettingsWindowTest, Mp3LabelFollowsTheRecordingRate)
{
    config.mp3BitrateIndex = 5;
    // The window was loaded at 44100 Hz, where index 5 reads 128 Kbit. The new rate must change
    // the label although no slider moves.
    window().setRecordingRate(22050);
    EXPECT_EQ(child<QLabel>("mp3Bitrate")->text(), QStringLiteral("Bitrate: ~ 80Kbit"));
}

// Choosing a codec shows its own settings and no other codec's.
TEST_F(SettingsWindowTest, EachCodecShowsItsOwnSettings)
{
    const struct {
        int codec;
        const char* listName;
        const char* slider; // nullptr: nothing to set
    } cases[] = {
        {0, "MP3", "mp3Quality"},
        {1, "Ogg Vorbis", "oggQuality"},
        {2, "WAV", nullptr},
        {3, "FLAC", "flacLevel"},
        {4, "Opus", "opusBitrate"},
    };
    const auto* page = window().findChild<FormatPage*>();
    ASSERT_NE(page, nullptr);
    auto* codec = child<QComboBox>("codec");
    // The table must name every codec in the list; a codec added to the window stops the test here
    // until it has a row of its own.
    ASSERT_EQ(codec->count(), static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
        codec->setCurrentIndex(c.codec);
        EXPECT_EQ(codec->currentText(), QLatin1String(c.listName));
        for (const auto& other : cases) {
            if (!other.slider)
                continue;
            // The window is never shown in this test, so isVisible() would be false for every
            // slider. isVisibleTo(page) asks whether the slider would be seen if the page were.
            EXPECT_EQ(child<QSlider>(other.slider)->isVisibleTo(page), other.codec == c.codec)
                << other.slider << " with codec " << c.codec;
        }
    }
}

TEST_F(SettingsWindowTest, FormatAndSplitLengthsAreStoredAsTheyChange)
{
    // Set before the window is built, so that choosing index 3 below is a real change and emits
    // its signal.
    config.codec = 0;
    QSignalSpy formatChanged(&window(), &SettingsWindow::formatChanged);
    QSignalSpy stored(&window(), &SettingsWindow::settingsStored);
    child<QComboBox>("codec")->setCurrentIndex(3);
    EXPECT_EQ(config.codec, 3);
    EXPECT_EQ(formatChanged.count(), 1);
    child<QSlider>("flacLevel")->setValue(8);
    child<QSlider>("oggQuality")->setValue(10);
    child<QSlider>("mp3Quality")->setValue(10);
    child<QSlider>("opusBitrate")->setValue(200);
    child<QSpinBox>("splitMinutes")->setValue(2);
    child<QSpinBox>("splitSeconds")->setValue(5);
    child<QSpinBox>("shortestTrack")->setValue(42);
    child<QSpinBox>("preRoll")->setValue(1200);
    EXPECT_EQ(config.codec, 3);
    EXPECT_EQ(config.flacLevel, 8);
    EXPECT_EQ(config.oggQuality, 10);
    // The MP3 slider runs against the stored index: position 10, the highest bitrate, is index 0,
    // and position 0 is index 10.
    EXPECT_EQ(config.mp3BitrateIndex, 0);
    EXPECT_EQ(config.opusKbps, 200);
    // 2 minutes and 5 seconds are stored as one length, 2 * 60 + 5 = 125.
    EXPECT_EQ(config.splitSeconds, 125);
    EXPECT_EQ(config.shortestTrackSeconds, 42);
    EXPECT_EQ(config.preRollMs, 1200);
    // One signal for the codec and one for each of the four quality sliders, including those of
    // codecs not chosen. The split and track lengths add none.
    EXPECT_EQ(formatChanged.count(), 5);
    EXPECT_EQ(stored.count(), 0) << "saved when the window closes";

    window().showAndRaise();
    pressClose();
    EXPECT_FALSE(window().isVisible());
    EXPECT_EQ(stored.count(), 1);
}

// Loading the record into the fields must not store the halfway state of the fields set so far.
TEST_F(SettingsWindowTest, LoadingKeepsTheRecordAsItIs)
{
    config.codec = 4;
    config.opusKbps = 160;
    // 3725 seconds is 62 minutes and 5 seconds, spread over two fields. Storing after the first
    // field alone would lose part of it.
    config.splitSeconds = 3725;
    config.silenceSeconds = 1;
    config.postRollMs = 900;
    // Taking the window's address here already builds and loads it. The explicit load that follows
    // is the one the spy watches.
    QSignalSpy formatChanged(&window(), &SettingsWindow::formatChanged);
    window().loadSettings();
    EXPECT_EQ(config.codec, 4);
    EXPECT_EQ(config.opusKbps, 160);
    EXPECT_EQ(config.splitSeconds, 3725);
    EXPECT_EQ(config.postRollMs, 900);
    EXPECT_EQ(formatChanged.count(), 0);
}

// The post-roll is part of the silence that ends a passage: its field reaches up to the silence
// time as the silence slider moves, and what it shows is stored.
TEST_F(SettingsWindowTest, PostRollReachesUpToTheSilenceTime)
{
    config.silenceSeconds = 2;
    config.postRollMs = 700;
    auto* postRoll = child<QSpinBox>("postRoll");
    EXPECT_EQ(postRoll->minimum(), 0);
    // The field counts milliseconds and the slider seconds, so 2 seconds of silence allow a
    // post-roll of up to 2000.
    EXPECT_EQ(postRoll->maximum(), 2000);
    EXPECT_EQ(postRoll->value(), 700);

    auto* silence = child<QSlider>("silence");
    silence->setValue(5);
    EXPECT_EQ(postRoll->maximum(), 5000);
    postRoll->setValue(4500);
    EXPECT_EQ(config.postRollMs, 4500);
    // Shrinking the range from 5000 to 1000 pulls the shown 4500 down to 1000, and the record has
    // to follow. Otherwise it would hold a post-roll longer than the silence.
    silence->setValue(1);
    EXPECT_EQ(postRoll->maximum(), 1000);
    EXPECT_EQ(postRoll->value(), 1000);
    EXPECT_EQ(config.postRollMs, 1000);
    silence->setValue(0);
    EXPECT_EQ(postRoll->value(), 0);

    // The silence has to grow first: with the maximum still at 0, the 2500 set next would be cut
    // back to 0.
    silence->setValue(3);
    postRoll->setValue(2500);
    EXPECT_EQ(config.postRollMs, 2500);
    EXPECT_EQ(config.silenceSeconds, 3);
}

// WAV chosen on the Format page holds however the window is closed, and shows again when it
// opens; each way of closing has the settings saved.
TEST_F(SettingsWindowTest, EveryWayOfClosingKeepsWhatTheFormatPageShows)
{
    const struct {
        const char* way;
        std::function<void(SettingsWindow&)> close;
    } ways[] = {
        {"Esc", [](SettingsWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"title bar", [](SettingsWindow& w) { w.close(); }},
        {"Close", [](SettingsWindow& w) { w.findChild<QPushButton*>(QStringLiteral("closeButton"))->click(); }},
    };
    for (const auto& way : ways) {
        // Back to MP3 and loaded into the fields, so that choosing WAV is a change in each round.
        // The spies are created after this load and start from 0.
        config.codec = kCodecMp3;
        window().loadSettings();
        QSignalSpy formatChanged(&window(), &SettingsWindow::formatChanged);
        QSignalSpy stored(&window(), &SettingsWindow::settingsStored);
        window().showPage(SettingsWindow::Page::Format);
        child<QComboBox>("codec")->setCurrentIndex(kCodecWav);
        EXPECT_EQ(config.codec, kCodecWav) << way.way;
        EXPECT_EQ(formatChanged.count(), 1) << way.way;
        way.close(window());
        EXPECT_FALSE(window().isVisible()) << way.way;
        EXPECT_EQ(config.codec, kCodecWav) << way.way;
        EXPECT_EQ(stored.count(), 1) << way.way;
        // Opened again without a loadSettings() call from the test, so the WAV seen here is what
        // the window itself shows on reopening.
        window().showAndRaise();
        EXPECT_EQ(child<QComboBox>("codec")->currentIndex(), kCodecWav) << way.way;
        window().hide();
    }
}

TEST_F(SettingsWindowTest, SplitLengthIsBounded)
{
    struct Case {
        int minutes, seconds, stored;
    };
    constexpr int kMax = std::numeric_limits<int>::max();
    // Lengths are held between 1 second and the largest int. kMax / 60 is 35791394 minutes, or
    // 2147483640 seconds; adding 59 passes 2147483647, so the result is capped. The last row would
    // overflow an int already when the minutes are multiplied.
    const Case cases[] = {{0, 0, 1}, {0, 59, 59}, {10, 0, 600}, {kMax / 60, 59, kMax}, {-5, 0, 1}, {kMax, 59, kMax}};
    for (const Case& c : cases)
        EXPECT_EQ(SplitterPage::splitSeconds(c.minutes, c.seconds), c.stored) << c.minutes << ":" << c.seconds;

    child<QSpinBox>("splitMinutes")->setValue(0);
    child<QSpinBox>("splitSeconds")->setValue(0);
    pressClose();
    EXPECT_EQ(config.splitSeconds, 1);
    // The spin field cannot go below 0 or past what the seconds can hold.
    EXPECT_EQ(child<QSpinBox>("splitMinutes")->minimum(), 0);
    // Multiplied as long long, so that the check cannot overflow itself.
    EXPECT_LE(static_cast<long long>(child<QSpinBox>("splitMinutes")->maximum()) * 60, kMax);
}

TEST_F(SettingsWindowTest, CheckBoxesAndRadioButtonsWriteAtOnce)
{
    QSignalSpy onTop(&window(), &SettingsWindow::stayOnTopChanged);
    QSignalSpy hotkeys(&window(), &SettingsWindow::hotkeysDisabledChanged);
    QSignalSpy splitting(&window(), &SettingsWindow::splittingChanged);

    child<QCheckBox>("stayOnTop")->click();
    EXPECT_TRUE(config.stayOnTop);
    ASSERT_EQ(onTop.count(), 1);
    EXPECT_TRUE(onTop.at(0).at(0).toBool());

    // The box means the opposite of the stored flag: the first click unchecks it and disables the
    // hotkeys, the second enables them again. The signal carries the disabled flag, hence true and
    // then false.
    child<QCheckBox>("globalShortcuts")->click();
    child<QCheckBox>("globalShortcuts")->click();
    EXPECT_FALSE(config.hotkeysDisabled);
    ASSERT_EQ(hotkeys.count(), 2);
    EXPECT_TRUE(hotkeys.at(0).at(0).toBool());
    EXPECT_FALSE(hotkeys.at(1).at(0).toBool());

    child<QCheckBox>("autoName")->click();
    EXPECT_FALSE(config.autoName);
    // Without automatic names there is nothing to customize, so the button goes off with the box.
    EXPECT_FALSE(child<QPushButton>("customize")->isEnabled());
    child<QCheckBox>("confirmExit")->click();
    EXPECT_FALSE(config.confirmExit);
    EXPECT_TRUE(child<QCheckBox>("writeLoudnessTags")->isChecked());
    child<QCheckBox>("writeLoudnessTags")->click();
    EXPECT_FALSE(config.writeLoudnessTags);
    child<QCheckBox>("deleteShortTracks")->click();
    EXPECT_TRUE(config.deleteShortTracks);
    EXPECT_FALSE(child<QCheckBox>("splitAtTrackChanges")->isChecked());
    child<QCheckBox>("splitAtTrackChanges")->click();
    EXPECT_TRUE(config.splitAtTrackChanges);
    QTest::keyClicks(child<QLineEdit>("editorCommand"), QStringLiteral("audacity"));
    EXPECT_EQ(config.editorCommand, QStringLiteral("audacity"));
    EXPECT_TRUE(child<QSpinBox>("shortestTrack")->isEnabled());

    child<QRadioButton>("vox")->click();
    EXPECT_TRUE(config.vox);
    EXPECT_FALSE(config.splitByTime);
    child<QRadioButton>("splitByTime")->click();
    EXPECT_FALSE(config.vox);
    EXPECT_TRUE(config.splitByTime);
    // One signal for each choice, although choosing the second button also switches the first one
    // off.
    EXPECT_EQ(splitting.count(), 2);
}

TEST_F(SettingsWindowTest, LoadingAppliesStayOnTopDisabledHotkeysAndTheAutostartEntry)
{
    config.stayOnTop = true;
    config.hotkeysDisabled = true;
    DesktopActions desktop;
    // Built here instead of through window(), which loads before it returns; the spies must be
    // attached between construction and load to catch what loading emits.
    SettingsWindow settings(config, names, clock, messages, desktop);
    QSignalSpy onTop(&settings, &SettingsWindow::stayOnTopChanged);
    QSignalSpy hotkeys(&settings, &SettingsWindow::hotkeysDisabledChanged);
    settings.loadSettings();
    EXPECT_EQ(onTop.count(), 1);
    EXPECT_EQ(hotkeys.count(), 1);
    EXPECT_TRUE(settings.findChild<QCheckBox*>(QStringLiteral("stayOnTop"))->isChecked());

    // Unchecked settings do nothing at load.
    Config plain;
    SettingsWindow other(plain, names, clock, messages, desktop);
    QSignalSpy otherOnTop(&other, &SettingsWindow::stayOnTopChanged);
    QSignalSpy otherHotkeys(&other, &SettingsWindow::hotkeysDisabledChanged);
    other.loadSettings();
    EXPECT_EQ(otherOnTop.count(), 0);
    EXPECT_EQ(otherHotkeys.count(), 0);

    auto* autostart = child<QCheckBox>("autostart");
    EXPECT_FALSE(autostart->isChecked());
    autostart->click();
    // Asked of the system helper, not of the record: the check box acts on the autostart entry
    // itself.
    EXPECT_TRUE(isAutostartEnabled());
    autostart->click();
    EXPECT_FALSE(isAutostartEnabled());
}

TEST_F(SettingsWindowTest, OutputFolderMustBeWritable)
{
    QTemporaryDir chosen;
    chosenFolder = chosen.path();
    child<QToolButton>("browseFolder")->click();
    EXPECT_EQ(config.outputFolder, chosen.path());
    EXPECT_EQ(child<QLineEdit>("outputFolder")->text(), chosen.path());
    EXPECT_TRUE(messages.shown.empty());

    // Not a folder files can be created in (even for root), and not a folder at all.
    for (const QString& refused : {QStringLiteral("/proc"), chosen.filePath(QStringLiteral("missing"))}) {
        messages.shown.clear();
        chosenFolder = refused;
        child<QToolButton>("browseFolder")->click();
        EXPECT_EQ(config.outputFolder, chosen.path()) << refused.toStdString();
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.contains(refused));
    }

    // A cancelled dialog changes nothing; "Open Destination Folder" opens the shown folder.
    chosenFolder.clear();
    child<QToolButton>("browseFolder")->click();
    EXPECT_EQ(config.outputFolder, chosen.path());
    // Goes through the openUrl callback, which only collects the address, so no file manager
    // starts.
    child<QToolButton>("openFolder")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(chosen.path()));
}

TEST_F(SettingsWindowTest, AboutPageShowsTheBuildVersionAndOnlyRealLinks)
{
    EXPECT_EQ(child<QLabel>("version")->text(), QStringLiteral("Version: ") + QStringLiteral(AUREVANT_VERSION));
    auto* website = child<QLabel>("website");
    // The signal is emitted by hand in place of a click on the link text; the address ends up in
    // opened and no browser starts.
    emit website->linkActivated(QStringLiteral(AUREVANT_HOMEPAGE));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral(AUREVANT_HOMEPAGE)));
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
}

} // namespace

// The Source page lists what the server offers, asked for away from the window's thread; each
// choice is stored at once, and an application that does not play now can still be named.
TEST_F(SettingsWindowTest, SourcePageListsWhatCanBeRecordedAndStoresTheChoiceAtOnce)
{
    using Kind = SourceChoice::Kind;
    // The stored application is absent from what the provider offers below, so its entry can only
    // come from the record.
    config.source = {Kind::Application, QString(), QStringLiteral("Radio Player")};
    window().setSourceOptionsProvider([] {
        return std::vector<SourceOption>{{Kind::Output, QStringLiteral("speakers"), QStringLiteral("Speakers")},
            {Kind::Output, QStringLiteral("hdmi"), QStringLiteral("HDMI")},
            {Kind::Input, QStringLiteral("mic"), QStringLiteral("Microphone")},
            {Kind::Application, QStringLiteral("Firefox"), QStringLiteral("firefox")}};
    });
    window().loadSettings();
    QSignalSpy changed(&window(), &SettingsWindow::sourceChanged);
    auto* sourceNames = child<QComboBox>("sourceName");
    auto items = [sourceNames] {
        QStringList texts;
        for (int i = 0; i < sourceNames->count(); ++i)
            texts << sourceNames->itemText(i);
        return texts;
    };
    // The provider's answer arrives through the event loop, so the test waits up to 5 seconds for
    // two entries: the offered application and the stored one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sourceNames->count() == 2; }, 5000)) << items().join(',').toStdString();
    EXPECT_TRUE(child<QRadioButton>("sourceApplication")->isChecked());
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Firefox (firefox)"), QStringLiteral("Radio Player")}));
    EXPECT_EQ(sourceNames->currentText(), QStringLiteral("Radio Player"));

    child<QRadioButton>("sourceOutput")->click();
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Default"), QStringLiteral("Speakers"), QStringLiteral("HDMI")}));
    // An output without a device name is the default choice, so picking Default equals a freshly
    // made SourceChoice.
    EXPECT_EQ(config.source, SourceChoice());
    sourceNames->setCurrentIndex(2);
    EXPECT_EQ(config.source, (SourceChoice{Kind::Output, QStringLiteral("hdmi"), QString()}));

    child<QRadioButton>("sourceMix")->click();
    // For the mix the list offers inputs. The hdmi device chosen for the output does not carry
    // over, and the device name is empty again.
    EXPECT_EQ(items(), (QStringList{QStringLiteral("Default"), QStringLiteral("Microphone")}));
    EXPECT_EQ(config.source, (SourceChoice{Kind::OutputAndInput, QString(), QString()}));

    child<QRadioButton>("sourceApplication")->click();
    sourceNames->setCurrentIndex(0);
    EXPECT_EQ(config.source, (SourceChoice{Kind::Application, QString(), QStringLiteral("Firefox")}));
    // Five steps give four signals: clicking the application button and then picking index 0 do
    // not each count as a change.
    EXPECT_EQ(changed.count(), 4);
}

// A station is chosen by its address, stored once it is one that can be recorded; a stored
// station shows checked with its address, and touching the page keeps it.
TEST_F(SettingsWindowTest, SourcePageChoosesAStationByItsAddress)
{
    using Kind = SourceChoice::Kind;
    const QString stored = QStringLiteral("https://radio.example/live.mp3");
    config.source.kind = Kind::Stream;
    config.source.url = stored;
    window().loadSettings();
    QSignalSpy changed(&window(), &SettingsWindow::sourceChanged);
    auto* station = child<QRadioButton>("sourceStream");
    auto* address = child<QLineEdit>("sourceAddress");
    auto* problem = child<QLabel>("sourceAddressProblem");
    EXPECT_TRUE(station->isChecked());
    EXPECT_EQ(address->text(), stored);
    EXPECT_FALSE(address->isHidden());
    EXPECT_TRUE(child<QComboBox>("sourceName")->isHidden());
    // An unrelated field on the same page is changed to see that storing it does not replace the
    // station.
    child<QSpinBox>("replayMinutes")->setValue(3);
    EXPECT_EQ(config.source.kind, Kind::Stream);
    EXPECT_EQ(config.source.url, stored);

    const struct {
        const char* typed;
        bool storedAsTyped;
    } kCases[] = {
        {"ftp://radio.example/live", false},
        {"radio.example/live", false},
        {"http://other.example:8000/stream", true},
        {"https://", false},
    };
    QString expected = stored;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.typed);
        address->clear();
        // Typed key by key, so the page judges each partial address as well; the checks look at
        // the state after the last key.
        QTest::keyClicks(address, QLatin1String(c.typed));
        if (c.storedAsTyped)
            expected = QLatin1String(c.typed);
        EXPECT_EQ(config.source.url, expected);
        EXPECT_EQ(problem->isHidden(), c.storedAsTyped);
        if (!c.storedAsTyped) {
            EXPECT_TRUE(problem->text().contains(QStringLiteral("http://"))) << problem->text().toStdString();
        }
    }
    EXPECT_EQ(config.source.kind, Kind::Stream);

    // Another kind leaves the station, and the station comes back with an address.
    child<QRadioButton>("sourceOutput")->click();
    EXPECT_EQ(config.source.kind, Kind::Output);
    EXPECT_TRUE(address->isHidden());
    station->click();
    EXPECT_EQ(config.source.kind, Kind::Output) << "no address given yet";
    address->clear();
    QTest::keyClicks(address, stored);
    EXPECT_EQ(config.source.kind, Kind::Stream);
    EXPECT_EQ(config.source.url, stored);
    // A lower bound only, because typing key by key may store several partial addresses on the
    // way, each with its own signal.
    EXPECT_GE(changed.count(), 3);
}

// The mix's own settings show with the mix alone and are stored at once; the balance, which the
// capture takes without opening anew, is told apart from a change of source.
TEST_F(SettingsWindowTest, SourcePageKeepsTheMixsTracksEchoBalanceAndComputerSide)
{
    using Kind = SourceChoice::Kind;
    config.source = {Kind::OutputAndInput, QStringLiteral("mic"), QString()};
    window().setSourceOptionsProvider([] {
        return std::vector<SourceOption>{{Kind::Input, QStringLiteral("mic"), QStringLiteral("Microphone")},
            {Kind::Application, QStringLiteral("Zoom"), QStringLiteral("zoom")}};
    });
    window().loadSettings();
    QSignalSpy changed(&window(), &SettingsWindow::sourceChanged);
    QSignalSpy balanced(&window(), &SettingsWindow::balanceChanged);
    auto* computerSide = child<QComboBox>("mixOutput");
    // The list on the computer's side is filled from the provider's answer, so the wait must come
    // before anything is picked from it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return computerSide->count() == 2; }, 5000));
    EXPECT_FALSE(child<QCheckBox>("sourceTracks")->isChecked());
    EXPECT_TRUE(child<QCheckBox>("sourceEcho")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("sourceNoise")->isChecked());
    EXPECT_EQ(child<QSlider>("sourceBalance")->value(), 0);
    // The mix's settings are hidden and shown through their common parent. isHidden() reports that
    // state even though the window itself is not open.
    EXPECT_FALSE(child<QCheckBox>("sourceTracks")->parentWidget()->isHidden());

    child<QCheckBox>("sourceTracks")->click();
    child<QCheckBox>("sourceEcho")->click();
    child<QCheckBox>("sourceNoise")->click();
    EXPECT_TRUE(config.source.separateTracks);
    EXPECT_FALSE(config.source.removeEcho);
    EXPECT_TRUE(config.source.reduceNoise);
    EXPECT_EQ(changed.count(), 3);
    child<QSlider>("sourceBalance")->setValue(-40);
    EXPECT_EQ(config.source.balance, -40);
    EXPECT_EQ(balanced.count(), 1);
    // Still the 3 from the check boxes: moving the balance emits balanceChanged and leaves
    // sourceChanged alone.
    EXPECT_EQ(changed.count(), 3);

    // Looked up by the application's name kept as item data, so the test does not depend on the
    // order or the wording of the list.
    computerSide->setCurrentIndex(computerSide->findData(QStringLiteral("Zoom")));
    SourceChoice expected{Kind::OutputAndInput, QStringLiteral("mic"), QStringLiteral("Zoom")};
    expected.separateTracks = true;
    expected.removeEcho = false;
    expected.reduceNoise = true;
    expected.balance = -40;
    // Compares the whole record, so picking the application must also keep the microphone and the
    // four settings made before.
    EXPECT_EQ(config.source, expected);

    // Another kind of source keeps the mix's settings for the next mix, without its application.
    child<QRadioButton>("sourceOutput")->click();
    EXPECT_TRUE(child<QCheckBox>("sourceTracks")->parentWidget()->isHidden());
    EXPECT_EQ(config.source.application, QString());
    EXPECT_TRUE(config.source.separateTracks);
    EXPECT_EQ(config.source.balance, -40);
}

// A combination typed into a shortcut's field is the whole of it: the field shows it without
// waiting for a second one ("Ctrl+Alt+9, ..."), and it is kept at once.
TEST_F(SettingsWindowTest, ATypedShortcutIsFinishedAtOnce)
{
    auto* editor = child<QKeySequenceEdit>("shortcut-record");
    ASSERT_NE(editor, nullptr);
    auto* field = editor->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    // The field shows the platform's native spelling, while the record keeps the portable form
    // "Ctrl+Alt+9"; the two can differ, so each is compared with its own form.
    const QString typed = QKeySequence(QStringLiteral("Ctrl+Alt+9")).toString(QKeySequence::NativeText);
    // Press and release are sent apart so that the text is checked while the key is still down as
    // well as after it is let go.
    QTest::keyPress(editor, Qt::Key_9, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(field->text(), typed);
    QTest::keyRelease(editor, Qt::Key_9, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(field->text(), typed);
    EXPECT_EQ(config.shortcuts[0], QStringLiteral("Ctrl+Alt+9"));

    // The next combination replaces it rather than following it.
    QTest::keyClick(editor, Qt::Key_F7, Qt::ControlModifier | Qt::ShiftModifier);
    // Were the first combination still open, this one would be appended as a second step of the
    // same sequence.
    EXPECT_EQ(config.shortcuts[0], QStringLiteral("Ctrl+Shift+F7"));
    EXPECT_EQ(field->text(), QKeySequence(QStringLiteral("Ctrl+Shift+F7")).toString(QKeySequence::NativeText));
}
