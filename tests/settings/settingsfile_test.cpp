/*
 * Pins down how the settings file is loaded, converted, saved and set aside when it can't be used.
 * Each test works in a temporary folder that XDG_CONFIG_HOME points to: it puts a file, link or
 * FIFO at settingsPath(), calls loadSettings() or saveSettings(), then compares the Config, the
 * recorded messages and what is on disk. olderFile() is the valid base text that many cases alter
 * in one place, so that a result can be traced to that change. The recorder is shared by the loads
 * of one test, so a test that counts messages per case clears it first.
 */
#include "settings/settingsfile.h"

#include "settings/config.h"
#include "settings/xmlfile.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace aurevant;

namespace {

// Each test gets a configuration folder of its own.
QByteArray attributes(int count)
{
    // attributes(2) gives ' a0="1" a1="1"'. The number keeps the names distinct, because a
    // repeated attribute is an XML error of its own and would hide the effect of their count. The
    // leading space lets the result follow another attribute directly.
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i) + "=\"1\"";
    return text;
}

class SettingsFileTest : public ::testing::Test {
protected:
    // The settings folder is deliberately not created here: the first test expects loading to
    // create it, and writeSettings() makes it for the others.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", previous); }

    // Spelt out instead of being asked from the program, so a change of the folder's location
    // makes these tests fail.
    QString folder() const { return home.path() + QStringLiteral("/Velmora/Aurevant/"); }
    QString settingsPath() const { return folder() + QStringLiteral("quorin.xml"); }

    // Replaces the content of a file already there. The QFile closes at the end of the function,
    // so everything is written out before the caller loads it.
    void writeSettings(const QByteArray& content)
    {
        QDir().mkpath(folder());
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A complete file as an older version wrote it: no flac, confirmations, autoStop, deleteShortTracks
    // or checkForUpdates elements.
    static QByteArray olderFile(const QByteArray& mixerRecord = "50", const QByteArray& threshold = "900",
        const QByteArray& autonameAttributes = R"(enabled="0" expression="NUM" number="7")")
    {
        // The spelling of each element matters, since tests replace exact pieces of this text. The
        // switches are written in several ways on purpose: "true" and "5" are expected to read as
        // on, "FALSE" as off. Values such as ogg quality 6, where the default is 4, show that they
        // came from the file.
        return R"(<?xml version="1.0"?>
<Config>
  <ogg quality="6"/>
  <mp3 bitrate="3"/>
  <autoname )" +
            autonameAttributes + R"(/>
  <codec index="2"/>
  <archive dir="/music/rec"/>
  <path dir="/opt/aurevant/"/>
  <stayontop enabled="true"/>
  <minstartup enabled="0"/>
  <display index="3"/>
  <pauserecord enabled="5"/>
  <hotkeys enabled="FALSE"/>
  <scheduler enabled="1" numevents="4"/>
  <vox enabled="1" threshold=")" +
            threshold + R"(" silence="3"/>
  <mixer playback="40" record=")" +
            mixerRecord + R"("/>
  <splitter enabled="0" timelimit="120"/>
  <position x="10" y="20"/>
  <columns c0="1" c1="2" c2="3" c3="4" c4="5" c5="6"/>
</Config>
)";
    }

    QTemporaryDir home;
    QByteArray previous;
    RecordedMessages messages;
};

TEST_F(SettingsFileTest, NoFolderAndNoFileGiveDefaultsSilently)
{
    Config config;
    // A value other than the default, so that the check for 0 below proves that loading resets
    // what the Config held before.
    config.codec = 3;
    loadSettings(QStringLiteral("quorin.xml"), config, messages);
    EXPECT_TRUE(QDir(folder()).exists());
    EXPECT_EQ(config.dataFolder, folder());
    EXPECT_EQ(config.codec, 0);
    EXPECT_EQ(config.expression, QStringLiteral("YY-MM-DD-HH-NN-SS"));
    EXPECT_EQ(config.threshold, 1635);
    EXPECT_EQ(config.shortestTrackSeconds, 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsFileTest, SavedSettingsLoadBackUnchanged)
{
    // Starts from a loaded Config so that what loading fills in itself, such as dataFolder, is the
    // same on both sides of the final comparison.
    Config saved;
    loadSettings(QStringLiteral("quorin.xml"), saved, messages);
    // Where a value differs from its default, a field that saving drops comes back as the default
    // and fails the comparison.
    saved.stayOnTop = true;
    // This and the other texts with &, <, > or quotes must be escaped in the XML and come back
    // exactly as they were.
    saved.programFolder = QStringLiteral("/opt/a & b/");
    saved.codec = 3;
    saved.mp3BitrateIndex = 9;
    saved.oggQuality = 7;
    saved.flacLevel = 8;
    saved.outputFolder = QStringLiteral("/home/u/\"Aufnahmen\" <neu>");
    saved.autoName = false;
    saved.expression = QStringLiteral("Show-EVENT-NUM");
    saved.startNumber = 42;
    saved.schedulerEnabled = true;
    saved.vox = true;
    saved.threshold = 32768;
    saved.silenceSeconds = 60;
    saved.deleteShortTracks = true;
    saved.shortestTrackSeconds = 9;
    saved.startMinimised = true;
    saved.recordLevel = 100;
    saved.playbackVolume = 0;
    saved.pauseAtStart = true;
    saved.spectrumMode = 4;
    saved.splitByTime = true;
    saved.splitSeconds = 3600;
    saved.hotkeysDisabled = true;
    saved.windowX = -300;
    saved.windowY = 2000;
    saved.schedulerColumns = {1, 2, 3, 4, 5, 6};
    saved.confirmExit = false;
    saved.autoStop = true;
    saved.autoStopSeconds = 7200;
    saved.checkForUpdates = false;
    saved.updateAddress = QStringLiteral("https://updates.example/aurevant?v=1&x=\"2\"");
    saved.preRollMs = 0;
    saved.opusKbps = 256;
    saved.writeLoudnessTags = false;
    // The braces replace the whole source, so the single fields below have to be set after this
    // assignment.
    saved.source = {
        SourceChoice::Kind::OutputAndInput, QStringLiteral("alsa_input.usb & \"mic\""), QStringLiteral("Firefox")};
    saved.source.separateTracks = true;
    saved.source.removeEcho = false;
    saved.source.reduceNoise = true;
    saved.source.balance = -35;
    saved.shortcuts[0] = QStringLiteral("Meta+Shift+F9");
    // An empty shortcut must come back empty, unlike an attribute that is missing, which reads as
    // the default shortcut.
    saved.shortcuts[6] = QString(); // none
    saved.editorCommand = QStringLiteral("'/opt/my editor/run' --open \"%f\" & <x>");
    saved.replayMinutes = 17;
    saved.splitAtTrackChanges = true;
    // Below the silence time of 60 s set above; a longer post-roll would be cut on loading and the
    // comparison would fail.
    saved.postRollMs = 1500;
    saved.chapters = true;
    saved.chapterPassages = true;
    saved.afterRecordingCommand = QStringLiteral("rclone copy %f 'remote:radio & <shows>'");
    saved.notifyWhileShown = true;
    saved.silenceAlarmMinutes = 45;
    saved.confirmDelete = false;
    saveSettings(QStringLiteral("quorin.xml"), saved);

    Config loaded;
    loadSettings(QStringLiteral("quorin.xml"), loaded, messages);
    EXPECT_TRUE(messages.shown.empty());
    // The comparisons by field show which one went wrong; the comparison of the whole at the end
    // can only say that something differs.
    EXPECT_EQ(loaded.stayOnTop, saved.stayOnTop);
    EXPECT_EQ(loaded.programFolder, saved.programFolder);
    EXPECT_EQ(loaded.codec, saved.codec);
    EXPECT_EQ(loaded.mp3BitrateIndex, saved.mp3BitrateIndex);
    EXPECT_EQ(loaded.oggQuality, saved.oggQuality);
    EXPECT_EQ(loaded.flacLevel, saved.flacLevel);
    EXPECT_EQ(loaded.outputFolder, saved.outputFolder);
    EXPECT_EQ(loaded.autoName, saved.autoName);
    EXPECT_EQ(loaded.expression, saved.expression);
    EXPECT_EQ(loaded.startNumber, saved.startNumber);
    EXPECT_EQ(loaded.schedulerEnabled, saved.schedulerEnabled);
    EXPECT_EQ(loaded.vox, saved.vox);
    EXPECT_EQ(loaded.threshold, saved.threshold);
    EXPECT_EQ(loaded.silenceSeconds, saved.silenceSeconds);
    EXPECT_EQ(loaded.deleteShortTracks, saved.deleteShortTracks);
    EXPECT_EQ(loaded.shortestTrackSeconds, saved.shortestTrackSeconds);
    EXPECT_EQ(loaded.startMinimised, saved.startMinimised);
    EXPECT_EQ(loaded.recordLevel, saved.recordLevel);
    EXPECT_EQ(loaded.playbackVolume, saved.playbackVolume);
    EXPECT_EQ(loaded.pauseAtStart, saved.pauseAtStart);
    EXPECT_EQ(loaded.spectrumMode, saved.spectrumMode);
    EXPECT_EQ(loaded.splitByTime, saved.splitByTime);
    EXPECT_EQ(loaded.splitSeconds, saved.splitSeconds);
    EXPECT_EQ(loaded.hotkeysDisabled, saved.hotkeysDisabled);
    EXPECT_EQ(loaded.windowX, saved.windowX);
    EXPECT_EQ(loaded.windowY, saved.windowY);
    EXPECT_EQ(loaded.schedulerColumns, saved.schedulerColumns);
    EXPECT_EQ(loaded.confirmExit, saved.confirmExit);
    EXPECT_EQ(loaded.autoStop, saved.autoStop);
    EXPECT_EQ(loaded.autoStopSeconds, saved.autoStopSeconds);
    EXPECT_EQ(loaded.checkForUpdates, saved.checkForUpdates);
    // Also every field added later, which the comparisons above do not name.
    EXPECT_TRUE(loaded == saved) << "a field that saving or loading forgets";
}

TEST_F(SettingsFileTest, FileIsWrittenInTheDocumentedLayout)
{
    Config config;
    // There is no file yet, so this fills the Config with the defaults whose written form is
    // checked below.
    loadSettings(QStringLiteral("quorin.xml"), config, messages);
    saveSettings(QStringLiteral("quorin.xml"), config);
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Compared as one piece of text, so a change in the order of elements or attributes, or in the
    // indentation, fails as well.
    EXPECT_TRUE(text.contains(QStringLiteral("<Config>\n  <flac level=\"4\"/>\n  <ogg quality=\"4\"/>\n"
                                             "  <mp3 bitrate=\"5\"/>\n  <autoname enabled=\"1\" "
                                             "expression=\"YY-MM-DD-HH-NN-SS\" number=\"100\"/>\n  <codec")))
        << text.toStdString();
    // The two values for deleting short tracks are expected twice, in the vox element and in an
    // element of their own.
    EXPECT_TRUE(text.contains(QStringLiteral("<vox enabled=\"0\" threshold=\"1635\" silence=\"2\" autodelete=\"0\" "
                                             "deletetime=\"0\"/>\n  <autodelete enabled=\"0\" deletetime=\"0\"/>")));
    // The default address is inserted as it is, so this matches only while it holds no character
    // that XML escapes, such as &.
    EXPECT_TRUE(text.contains(QStringLiteral("<confirmations ask=\"1\"/>\n  <checkupdates enabled=\"1\"/>\n"
                                             "  <update address=\"") +
        defaultUpdateAddress() +
        QStringLiteral("\"/>\n  <preroll ms=\"500\"/>\n  <opus bitrate=\"96\"/>\n"
                       "  <loudnesstags enabled=\"1\"/>\n"
                       "  <source kind=\"0\" device=\"\" application=\"\" tracks=\"0\" echo=\"1\" noise=\"0\" balance=\"0\"/>\n"
                       "  <shortcuts record=\"Ctrl+Alt+R\" pause=\"Ctrl+Alt+U\" stop=\"Ctrl+Alt+S\" "
                       "settings=\"Ctrl+Alt+O\" help=\"Ctrl+Alt+H\" browser=\"Ctrl+Alt+F\" play=\"Ctrl+Alt+P\" "
                       "savelast=\"Ctrl+Alt+L\" mark=\"Ctrl+Alt+M\"/>\n"
                       "  <editor command=\"\"/>\n  <replay minutes=\"0\"/>\n  <tracksplit enabled=\"0\"/>\n"
                       "  <postroll ms=\"500\"/>\n  <chapters enabled=\"0\" passages=\"0\"/>\n"
                       "  <afterrecording command=\"\"/>\n  <alarms notifyshown=\"0\" silenceminutes=\"2\"/>\n"
                       "  <browser confirmdelete=\"1\"/>\n")))
        << text.toStdString();
}

TEST_F(SettingsFileTest, OlderFileLoadsWithTheStatedValuesForMissingElements)
{
    writeSettings(olderFile());
    Config config;
    loadSettings(QStringLiteral("quorin.xml"), config, messages);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(config.flacLevel, 4);
    EXPECT_EQ(config.oggQuality, 6);
    EXPECT_EQ(config.codec, 2);
    EXPECT_TRUE(config.stayOnTop);
    EXPECT_TRUE(config.pauseAtStart);
    // The hotkeys element says enabled="FALSE" and hotkeysDisabled is expected to be false too:
    // the two are not opposites.
    EXPECT_FALSE(config.hotkeysDisabled);
    EXPECT_EQ(config.expression, QStringLiteral("NUM"));
    EXPECT_EQ(config.startNumber, 7);
    EXPECT_TRUE(config.confirmExit);
    EXPECT_FALSE(config.autoStop);
    EXPECT_EQ(config.autoStopSeconds, 600);
    EXPECT_FALSE(config.deleteShortTracks);
    // Differs from the default without any file, which is 0: a file that lacks the delete time
    // reads as 1 second.
    EXPECT_EQ(config.shortestTrackSeconds, 1);
    EXPECT_TRUE(config.checkForUpdates);
    EXPECT_EQ(config.updateAddress, defaultUpdateAddress());
    EXPECT_EQ(config.preRollMs, 500);
    EXPECT_EQ(config.opusKbps, 96);
    EXPECT_TRUE(config.writeLoudnessTags);
    EXPECT_EQ(config.source, SourceChoice());
    EXPECT_EQ(config.shortcuts, defaultShortcuts());
    EXPECT_EQ(config.editorCommand, QString());
    EXPECT_EQ(config.replayMinutes, 0);
    EXPECT_FALSE(config.splitAtTrackChanges);
    EXPECT_EQ(config.postRollMs, 500);
    EXPECT_EQ(config.afterRecordingCommand, QString());
    EXPECT_FALSE(config.notifyWhileShown);
    EXPECT_EQ(config.silenceAlarmMinutes, 2);
    EXPECT_TRUE(config.confirmDelete);
    EXPECT_EQ(config.counter, 0);
}

TEST_F(SettingsFileTest, ShortcutsOfAnOlderFileKeepTheNewDefaultAndReplayStaysInRange)
{
    QByteArray file = olderFile();
    // Put in before the closing tag, so the rest of the file stays valid. The shortcuts element
    // names one command only, and 500 minutes lies above the allowed range.
    file.replace("</Config>", "  <shortcuts record=\"Meta+R\"/>\n  <replay minutes=\"500\"/>\n</Config>");
    writeSettings(file);
    Config config;
    loadSettings(QStringLiteral("quorin.xml"), config, messages);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(config.shortcuts[0], QStringLiteral("Meta+R"));
    // A command that the shortcuts element doesn't name gets its default, not an empty shortcut.
    EXPECT_EQ(config.shortcuts[static_cast<std::size_t>(Command::SaveLast)], QStringLiteral("Ctrl+Alt+L"));
    EXPECT_EQ(config.replayMinutes, kMaxReplayMinutes);
}

TEST_F(SettingsFileTest, StoredValuesAreConvertedOnLoad)
{
    const struct {
        const char* what;
        QByteArray file;
        // A pointer to member lets each row name the field it checks, so one loop serves them all.
        // It fits int fields only; texts and enums are checked separately below.
        int Config::*field;
        int expected;
    } cases[] = {
        {"record level on the 0-65535 scale", olderFile("65535"), &Config::recordLevel, 100},
        {"record level 101", olderFile("101"), &Config::recordLevel, 0},
        {"record level 100", olderFile("100"), &Config::recordLevel, 100},
        {"threshold 0", olderFile("50", "0"), &Config::threshold, 1},
        {"autoname with only enabled: number", olderFile("50", "900", R"(enabled="1")"), &Config::startNumber, 100},
    };
    // A record level up to 100 is taken as it is, a higher one as a share of 65535: 65535 gives
    // 100, while 101 gives 101 * 100 / 65535, which is 0 in whole numbers. So 100 and 101 lie on
    // either side of the change of scale.
    for (const auto& c : cases) {
        writeSettings(c.file);
        Config config;
        loadSettings(QStringLiteral("quorin.xml"), config, messages);
        EXPECT_EQ(config.*c.field, c.expected) << c.what;
    }
    EXPECT_TRUE(messages.shown.empty());

    // An autoname element without an expression gets a different text from the default used when
    // there is no file at all, YY-MM-DD-HH-NN-SS.
    writeSettings(olderFile("50", "900", R"(enabled="1")"));
    // Loaded into again by all the checks below, so a field that loading left alone would show the
    // value of the round before.
    Config config;
    loadSettings(QStringLiteral("quorin.xml"), config, messages);
    EXPECT_EQ(config.expression, QStringLiteral("track-DD-MM-YY_HH-NN-SS"));

    // Index 4 is Opus; any other index outside the list reads as MP3.
    for (const auto& [stored, expected] : {std::pair{"4", 4}, std::pair{"5", 0}, std::pair{"9", 0}}) {
        // replace() changes nothing when it doesn't find the text, so this pattern must match the
        // codec element in olderFile() exactly; otherwise the index would stay 2.
        writeSettings(QByteArray(olderFile())
                          .replace(R"(<codec index="2"/>)", QByteArray(R"(<codec index=")") + stored + R"("/>)"));
        loadSettings(QStringLiteral("quorin.xml"), config, messages);
        EXPECT_EQ(config.codec, expected) << stored;
    }

    // Values outside a range move to its nearest end: here -20 ms becomes 0 and 999 kbit/s becomes
    // 256. The next file tests the other ends, 5000 ms becoming 2000 and 8 kbit/s becoming 32.
    writeSettings(QByteArray(olderFile()).replace("</Config>", R"(<preroll ms="-20"/><opus bitrate="999"/></Config>)"));
    loadSettings(QStringLiteral("quorin.xml"), config, messages);
    EXPECT_EQ(config.preRollMs, 0);
    EXPECT_EQ(config.opusKbps, 256);
    writeSettings(QByteArray(olderFile()).replace("</Config>", R"(<preroll ms="5000"/><opus bitrate="8"/></Config>)"));
    loadSettings(QStringLiteral("quorin.xml"), config, messages);
    EXPECT_EQ(config.preRollMs, 2000);
    EXPECT_EQ(config.opusKbps, 32);

    // The post-roll is at most the silence time, 3 s in the older file.
    for (const auto& [stored, expected] : {std::pair{"-20", 0}, std::pair{"2500", 2500}, std::pair{"5000", 3000}}) {
        // olderFile() has silence="3", so the limit is 3 * 1000 = 3000 ms: 2500 passes, 5000 is
        // cut to 3000 and -20 is raised to 0.
        writeSettings(
            QByteArray(olderFile()).replace("</Config>", QByteArray(R"(<postroll ms=")") + stored + R"("/></Config>)"));
        loadSettings(QStringLiteral("quorin.xml"), config, messages);
        EXPECT_EQ(config.postRollMs, expected) << stored;
    }

    // An unknown source kind records the output; its names stay as they were.
    for (const auto& [stored, expected] : {std::pair{"2", SourceChoice::Kind::OutputAndInput},
             std::pair{"7", SourceChoice::Kind::Output}, std::pair{"-1", SourceChoice::Kind::Output}}) {
        writeSettings(
            QByteArray(olderFile())
                .replace("</Config>", QByteArray(R"(<source kind=")") + stored + R"(" device="mic"/></Config>)"));
        loadSettings(QStringLiteral("quorin.xml"), config, messages);
        EXPECT_EQ(config.source.kind, expected) << stored;
        EXPECT_EQ(config.source.device, QStringLiteral("mic"));
        // The element has no attributes for these, so each reads as its default; removeEcho is the
        // one that is on.
        EXPECT_FALSE(config.source.separateTracks);
        EXPECT_TRUE(config.source.removeEcho);
        EXPECT_FALSE(config.source.reduceNoise);
        EXPECT_EQ(config.source.balance, 0);
    }

    // The mix's balance stays within its range.
    for (const auto& [stored, expected] : {std::pair{"-250", -100}, std::pair{"40", 40}, std::pair{"101", 100}}) {
        // The range is -100 to 100, so -250 and 101 move to its ends and 40 stays.
        writeSettings(QByteArray(olderFile())
                          .replace("</Config>", QByteArray(R"(<source kind="2" balance=")") + stored + R"("/></Config>)"));
        loadSettings(QStringLiteral("quorin.xml"), config, messages);
        EXPECT_EQ(config.source.balance, expected) << stored;
    }

    // The spectrum display has eleven pictures.
    for (const auto& [stored, expected] : {std::pair{"255", 10}, std::pair{"-3", 0}, std::pair{"10", 10}}) {
        // Eleven pictures make 0 to 10 the valid indexes: 255 becomes 10 and -3 becomes 0.
        writeSettings(QByteArray(olderFile())
                          .replace(R"(<display index="3"/>)", QByteArray(R"(<display index=")") + stored + R"("/>)"));
        loadSettings(QStringLiteral("quorin.xml"), config, messages);
        EXPECT_EQ(config.spectrumMode, expected) << stored;
    }
}

// A station is stored with its address; one whose address is no http:// or https:// address of at
// most 2048 bytes, as only a file edited by hand holds, records the default output.
TEST_F(SettingsFileTest, StationIsStoredWithItsAddressAndABadOneReadsAsTheDefault)
{
    Config saved;
    loadSettings(QStringLiteral("quorin.xml"), saved, messages);
    saved.source.kind = SourceChoice::Kind::Stream;
    // The & has to be written as &amp; in the file, while %22 must stay as it is and not be
    // decoded to a quote.
    saved.source.url = QStringLiteral("https://radio.example:8443/live?a=1&b=%222%22");
    saveSettings(QStringLiteral("quorin.xml"), saved);
    // Looks at the raw bytes, since a round trip alone would not show how the address is stored.
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains(R"(url="https://radio.example:8443/live?a=1&amp;b=%222%22")"));
    Config loaded;
    loadSettings(QStringLiteral("quorin.xml"), loaded, messages);
    EXPECT_EQ(loaded.source, saved.source);

    const struct {
        QByteArray element;
        SourceChoice::Kind kind;
        QString url;
    } cases[] = {
        {R"(<source kind="4" url="http://127.0.0.1:8000/a.mp3"/>)", SourceChoice::Kind::Stream,
            QStringLiteral("http://127.0.0.1:8000/a.mp3")},
        {R"(<source kind="4"/>)", SourceChoice::Kind::Output, {}},
        {R"(<source kind="4" url=""/>)", SourceChoice::Kind::Output, {}},
        {R"(<source kind="4" url="file:///etc/passwd"/>)", SourceChoice::Kind::Output, {}},
        {R"(<source kind="4" url="radio.example/a.mp3"/>)", SourceChoice::Kind::Output, {}},
        {"<source kind=\"4\" url=\"http://radio.example/" + QByteArray(2048 - 20, 'a') + "\"/>",
            SourceChoice::Kind::Output, {}},
        {R"(<source kind="4" device="mic" url="gopher://x"/>)", SourceChoice::Kind::Output, {}},
    };
    for (const auto& c : cases) {
        writeSettings(QByteArray(olderFile()).replace("</Config>", c.element + "</Config>"));
        Config config;
        loadSettings(QStringLiteral("quorin.xml"), config, messages);
        // Cut to 80 bytes so that a failure doesn't print the 2 KB address.
        EXPECT_EQ(config.source.kind, c.kind) << c.element.left(80).constData();
        EXPECT_EQ(config.source.url, c.url) << c.element.left(80).constData();
        // A refused station resets the whole source, so device="mic" in the last case is dropped
        // too. An unknown kind, in the test above, keeps its device.
        if (c.kind == SourceChoice::Kind::Output) {
            EXPECT_EQ(config.source, SourceChoice()) << c.element.left(80).constData();
        }
    }
    // A bad address is not treated as damage: the rest of the file still counts and the user sees
    // no message.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsFileTest, DamagedFileGivesTheMessageDefaultsAndIsSetAside)
{
    // Over 17 million elements, each inside the one before and none closed, which a parser that
    // goes down one level per element could not get through.
    const QByteArray deepNesting = QByteArray("<a>").repeated(17 * 1024 * 1024); // 51 MB
    QByteArray binary(4096, '\0');
    // 37 is odd, so the low byte takes all 256 values in every 256 steps, zero included. The data
    // is the same on each run, and a copy made as text would not match it.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 37 + 11);
    // Each entity holds the one before ten times, so &f; stands for 10 * 10^5 = 1,000,000
    // characters from a few hundred bytes.
    const QByteArray entityBomb = R"(<?xml version="1.0"?>
<!DOCTYPE Config [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]>
<Config><ogg quality="&f;"/></Config>)";

    // A missing ogg element makes the file count as damaged, whereas a missing flac element, as in
    // olderFile(), just gives the default.
    const struct {
        const char* what;
        QByteArray content;
    } cases[] = {
        {"no ogg element", QByteArray(olderFile()).replace(R"(<ogg quality="6"/>)", "")},
        {"text in a number", QByteArray(olderFile()).replace(R"(silence="3")", R"(silence="three")")},
        {"wrong root", "<Settings/>"},
        {"not XML", "flac=4\nogg=4\n"},
        {"empty", ""},
        {"binary", binary},
        {"deep nesting", deepNesting},
        {"entity expansion", entityBomb},
        // libxml2's time grows with the square of an element's attributes: this one would take
        // seconds, 200,000 of them minutes.
        {"thousands of attributes", "<Config><flac level=\"4\"" + attributes(40000) + "/></Config>"},
    };
    for (const auto& c : cases) {
        writeSettings(c.content);
        // Cleared for each case, because exactly one message is expected from each load.
        messages.shown.clear();
        Config config;
        config.codec = 3;
        loadSettings(QStringLiteral("quorin.xml"), config, messages);
        // ASSERT, not EXPECT, since the next lines read shown[0], which must exist.
        ASSERT_EQ(messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(messages.shown[0].icon, UserMessages::Icon::Information);
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("Error loading settings. Default settings will be restored"));
        // Loading moves the file away and doesn't write the defaults in its place; the path stays
        // empty until the next save.
        EXPECT_FALSE(QFile::exists(settingsPath())) << c.what;
        // Copies from earlier rounds have moved on to numbered names, so the plain .bad name holds
        // this round's content.
        QFile copy(settingsPath() + QStringLiteral(".bad"));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << c.what;
        // EXPECT_TRUE with == keeps up to 51 MB of content out of the failure text, which
        // EXPECT_EQ would print.
        EXPECT_TRUE(copy.readAll() == c.content) << c.what;
        EXPECT_EQ(config.codec, 0) << c.what;
        EXPECT_EQ(config.dataFolder, folder()) << c.what;
    }
}

// A document type (the only place entities can be declared) and anything but a regular file are
// refused before they are parsed or read to the end.
TEST_F(SettingsFileTest, DocumentTypesAndSpecialFilesAreRefusedAtOnce)
{
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"document type",
            [&] { writeSettings(QByteArray(olderFile()).replace("<Config>", "<!DOCTYPE Config>\n<Config>")); }},
        {"entity used many times",
            [&] {
                // The entity has 20,000 characters and is used 2,000 times, so the expression
                // would grow to 40,000,000 characters without any nesting of entities.
                writeSettings("<?xml version=\"1.0\"?>\n<!DOCTYPE Config [<!ENTITY a \"" + QByteArray(20000, 'a') +
                    "\">]>\n<Config><autoname expression=\"" + QByteArray("&a;").repeated(2000) + "\"/></Config>");
            }},
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(settingsPath()).constData(), 0600), 0); }},
        {"link to an endless device", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), settingsPath())); }},
    };
    for (const auto& c : cases) {
        // The FIFO and link cases create their entry directly in the folder, so it must be there,
        // and the name must be free.
        QDir().mkpath(folder());
        QFile::remove(settingsPath());
        c.make();
        messages.shown.clear();
        Config config;
        config.codec = 3;
        // Opening the FIFO in the plain way would wait for a writer, and reading /dev/zero to its
        // end would never finish, so the file's type has to be checked first.
        loadSettings(QStringLiteral("quorin.xml"), config, messages);
        ASSERT_EQ(messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("Error loading settings. Default settings will be restored"));
        EXPECT_EQ(config.codec, 0) << c.what;
        // exists() follows links, and /dev/zero does exist, so a link left in place would be
        // noticed.
        EXPECT_FALSE(QFileInfo::exists(settingsPath())) << c.what;
    }
    QString error;
    QDir().mkpath(folder());
    writeSettings(QByteArray(olderFile()).replace("<Config>", "<!DOCTYPE Config>\n<Config>"));
    // Called directly because loadSettings() shows the same message for every kind of damage; the
    // error text proves that the document type itself was the reason.
    EXPECT_FALSE(XmlFile::load(settingsPath(), &error));
    EXPECT_EQ(error, QStringLiteral("the file has a document type declaration"));
}

// Dotfile managers keep the settings elsewhere behind a link, which saving follows; a link to
// anything but a regular file is set aside and never written through.
TEST_F(SettingsFileTest, SavingFollowsALinkToAFileAndSetsAsideAnyOtherLink)
{
    Config config;
    // Also creates the settings folder, which the links made below need.
    loadSettings(QStringLiteral("quorin.xml"), config, messages);
    const QString elsewhere = home.path() + QStringLiteral("/dotfiles");
    QDir().mkpath(elsewhere);
    const QString kept = elsewhere + QStringLiteral("/quorin.xml");
    const QString fifo = elsewhere + QStringLiteral("/fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString nowhere = elsewhere + QStringLiteral("/missing.xml");

    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Anything that doesn't begin like XML will do: the check after saving then shows that the
    // content was replaced through the link.
    file.write("old");
    file.close();
    ASSERT_TRUE(QFile::link(kept, settingsPath()));
    saveSettings(QStringLiteral("quorin.xml"), config);
    EXPECT_EQ(QFileInfo(settingsPath()).symLinkTarget(), kept) << "the link stays";
    // Opens the path anew, so the check holds whether saving wrote into the file or put another
    // one in its place.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().startsWith("<?xml")) << "the file it leads to holds the settings";
    file.close();

    // One link leads to a FIFO, the other to nothing. Writing straight through them would wait for
    // a reader in the first case and create missing.xml in the second.
    for (const QString& target : {fifo, nowhere}) {
        // Removes the link or file of the round before, not what a link leads to. The .bad name is
        // freed as well, so that its target can be compared with this round's.
        QFile::remove(settingsPath());
        QFile::remove(settingsPath() + QStringLiteral(".bad"));
        ASSERT_TRUE(QFile::link(target, settingsPath()));
        // No load comes between making the link and this call, so saving has to set the link aside
        // by itself.
        saveSettings(QStringLiteral("quorin.xml"), config);
        const QFileInfo saved(settingsPath());
        EXPECT_TRUE(saved.isFile() && !saved.isSymLink()) << target.toStdString();
        EXPECT_EQ(QFileInfo(settingsPath() + QStringLiteral(".bad")).symLinkTarget(), target)
            << "the link is set aside";
        EXPECT_FALSE(QFileInfo(nowhere).exists()) << "nothing is created where a link points";
        struct stat status { };
        // lstat instead of opening the FIFO, which would block.
        ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the FIFO is untouched";
    }
}

TEST_F(SettingsFileTest, UnwritableDataFolderRaisesAClearErrorAndKeepsTheOldFile)
{
    Config config;
    loadSettings(QStringLiteral("quorin.xml"), config, messages);
    // Leaves a good file in the first folder, the one that must still be there after the failed
    // save.
    saveSettings(QStringLiteral("quorin.xml"), config);
    // A file where the folder should be cannot be written into, not even by root.
    const QString blocked = home.path() + QStringLiteral("/blocked");
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(blocked).open(QIODevice::WriteOnly);
    // Affects the program's choice of folder only: settingsPath() is built from home and still
    // names the first file. TearDown() puts the earlier value back.
    qputenv("XDG_CONFIG_HOME", blocked.toUtf8());
    try {
        saveSettings(QStringLiteral("quorin.xml"), config);
        // Reached only when no error was thrown, so a save that fails silently does not pass.
        FAIL() << "saving into a file as folder succeeded";
    } catch (const SettingsSaveError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Can not save the settings to "))) << error.what();
    }
    EXPECT_TRUE(QFile::exists(settingsPath()));
}

} // namespace
