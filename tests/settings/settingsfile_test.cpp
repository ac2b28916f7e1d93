#include "settings/settingsfile.h"

#include "settings/config.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a configuration folder of its own.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", previous); }

    QString folder() const { return home.path() + QStringLiteral("/Velmora/Aurevant/"); }
    QString settingsPath() const { return folder() + QStringLiteral("quorin.xml"); }

    void writeSettings(const QByteArray& content)
    {
        QDir().mkpath(folder());
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A complete file as an older version wrote it: no flac, confirmations, autostop, autodelete
    // or checkupdates elements.
    static QByteArray olderFile(const QByteArray& mixerRecord = "50", const QByteArray& threshold = "900",
        const QByteArray& autonameAttributes = R"(enabled="0" expression="NUM" number="7")")
    {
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
    config.codec = 3;
    loadsettings(QStringLiteral("quorin.xml"), config, messages);
    EXPECT_TRUE(QDir(folder()).exists());
    EXPECT_EQ(config.datafolder, folder());
    EXPECT_EQ(config.codec, 0);
    EXPECT_EQ(config.expression, QStringLiteral("YY-MM-DD-HH-NN-SS"));
    EXPECT_EQ(config.threshold, 1635);
    EXPECT_EQ(config.deletetime, 0);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SettingsFileTest, SavedSettingsLoadBackUnchanged)
{
    Config saved;
    loadsettings(QStringLiteral("quorin.xml"), saved, messages);
    saved.stayontop = true;
    saved.programdir = QStringLiteral("/opt/a & b/");
    saved.codec = 3;
    saved.mp3bitrate = 9;
    saved.oggquality = 7;
    saved.flaclevel = 8;
    saved.outputdir = QStringLiteral("/home/u/\"Aufnahmen\" <neu>");
    saved.autoname = false;
    saved.expression = QStringLiteral("Show-EVENT-NUM");
    saved.startnumber = 42;
    saved.scheduler = true;
    saved.vox = true;
    saved.threshold = 32768;
    saved.silence = 60;
    saved.autodelete = true;
    saved.deletetime = 9;
    saved.minstartup = true;
    saved.recordlevel = 100;
    saved.playbackvolume = 0;
    saved.pauserecord = true;
    saved.display = 4;
    saved.splitter = true;
    saved.timelimit = 3600;
    saved.hotkeys = true;
    saved.windowx = -300;
    saved.windowy = 2000;
    saved.columns = {1, 2, 3, 4, 5, 6};
    saved.ask = false;
    saved.autostop = true;
    saved.autostoptime = 7200;
    saved.checkupdates = false;
    savesettings(QStringLiteral("quorin.xml"), saved);

    Config loaded;
    loadsettings(QStringLiteral("quorin.xml"), loaded, messages);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(loaded.stayontop, saved.stayontop);
    EXPECT_EQ(loaded.programdir, saved.programdir);
    EXPECT_EQ(loaded.codec, saved.codec);
    EXPECT_EQ(loaded.mp3bitrate, saved.mp3bitrate);
    EXPECT_EQ(loaded.oggquality, saved.oggquality);
    EXPECT_EQ(loaded.flaclevel, saved.flaclevel);
    EXPECT_EQ(loaded.outputdir, saved.outputdir);
    EXPECT_EQ(loaded.autoname, saved.autoname);
    EXPECT_EQ(loaded.expression, saved.expression);
    EXPECT_EQ(loaded.startnumber, saved.startnumber);
    EXPECT_EQ(loaded.scheduler, saved.scheduler);
    EXPECT_EQ(loaded.vox, saved.vox);
    EXPECT_EQ(loaded.threshold, saved.threshold);
    EXPECT_EQ(loaded.silence, saved.silence);
    EXPECT_EQ(loaded.autodelete, saved.autodelete);
    EXPECT_EQ(loaded.deletetime, saved.deletetime);
    EXPECT_EQ(loaded.minstartup, saved.minstartup);
    EXPECT_EQ(loaded.recordlevel, saved.recordlevel);
    EXPECT_EQ(loaded.playbackvolume, saved.playbackvolume);
    EXPECT_EQ(loaded.pauserecord, saved.pauserecord);
    EXPECT_EQ(loaded.display, saved.display);
    EXPECT_EQ(loaded.splitter, saved.splitter);
    EXPECT_EQ(loaded.timelimit, saved.timelimit);
    EXPECT_EQ(loaded.hotkeys, saved.hotkeys);
    EXPECT_EQ(loaded.windowx, saved.windowx);
    EXPECT_EQ(loaded.windowy, saved.windowy);
    EXPECT_EQ(loaded.columns, saved.columns);
    EXPECT_EQ(loaded.ask, saved.ask);
    EXPECT_EQ(loaded.autostop, saved.autostop);
    EXPECT_EQ(loaded.autostoptime, saved.autostoptime);
    EXPECT_EQ(loaded.checkupdates, saved.checkupdates);
}

TEST_F(SettingsFileTest, FileIsWrittenInTheDocumentedLayout)
{
    Config config;
    loadsettings(QStringLiteral("quorin.xml"), config, messages);
    savesettings(QStringLiteral("quorin.xml"), config);
    QFile file(settingsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<Config>\n  <flac level=\"4\"/>\n  <ogg quality=\"4\"/>\n"
                                             "  <mp3 bitrate=\"5\"/>\n  <autoname enabled=\"1\" "
                                             "expression=\"YY-MM-DD-HH-NN-SS\" number=\"100\"/>\n  <codec")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<vox enabled=\"0\" threshold=\"1635\" silence=\"2\" autodelete=\"0\" "
                                             "deletetime=\"0\"/>\n  <autodelete enabled=\"0\" deletetime=\"0\"/>")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("<confirmations ask=\"1\"/>\n  <checkupdates enabled=\"1\"/>\n</Config>")));
}

TEST_F(SettingsFileTest, OlderFileLoadsWithTheStatedValuesForMissingElements)
{
    writeSettings(olderFile());
    Config config;
    loadsettings(QStringLiteral("quorin.xml"), config, messages);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(config.flaclevel, 4);
    EXPECT_EQ(config.oggquality, 6);
    EXPECT_EQ(config.codec, 2);
    EXPECT_TRUE(config.stayontop);
    EXPECT_TRUE(config.pauserecord);
    EXPECT_FALSE(config.hotkeys);
    EXPECT_EQ(config.expression, QStringLiteral("NUM"));
    EXPECT_EQ(config.startnumber, 7);
    EXPECT_TRUE(config.ask);
    EXPECT_FALSE(config.autostop);
    EXPECT_EQ(config.autostoptime, 600);
    EXPECT_FALSE(config.autodelete);
    EXPECT_EQ(config.deletetime, 1);
    EXPECT_TRUE(config.checkupdates);
    EXPECT_EQ(config.counter, 0);
}

TEST_F(SettingsFileTest, StoredValuesAreConvertedOnLoad)
{
    const struct {
        const char* what;
        QByteArray file;
        int Config::*field;
        int expected;
    } cases[] = {
        {"record level on the 0-65535 scale", olderFile("65535"), &Config::recordlevel, 100},
        {"record level 101", olderFile("101"), &Config::recordlevel, 0},
        {"record level 100", olderFile("100"), &Config::recordlevel, 100},
        {"threshold 0", olderFile("50", "0"), &Config::threshold, 1},
        {"autoname with only enabled: number", olderFile("50", "900", R"(enabled="1")"), &Config::startnumber, 100},
    };
    for (const auto& c : cases) {
        writeSettings(c.file);
        Config config;
        loadsettings(QStringLiteral("quorin.xml"), config, messages);
        EXPECT_EQ(config.*c.field, c.expected) << c.what;
    }
    EXPECT_TRUE(messages.shown.empty());

    writeSettings(olderFile("50", "900", R"(enabled="1")"));
    Config config;
    loadsettings(QStringLiteral("quorin.xml"), config, messages);
    EXPECT_EQ(config.expression, QStringLiteral("track-DD-MM-YY_HH-NN-SS"));

    writeSettings(QByteArray(olderFile()).replace(R"(<codec index="2"/>)", R"(<codec index="9"/>)"));
    loadsettings(QStringLiteral("quorin.xml"), config, messages);
    EXPECT_EQ(config.codec, 0);
}

TEST_F(SettingsFileTest, DamagedFileGivesTheMessageDefaultsAndIsDeleted)
{
    const QByteArray deepNesting = QByteArray("<a>").repeated(17 * 1024 * 1024); // 51 MB
    QByteArray binary(4096, '\0');
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>(i * 37 + 11);
    const QByteArray entityBomb = R"(<?xml version="1.0"?>
<!DOCTYPE Config [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">
<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]>
<Config><ogg quality="&f;"/></Config>)";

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
    };
    for (const auto& c : cases) {
        writeSettings(c.content);
        messages.shown.clear();
        Config config;
        config.codec = 3;
        loadsettings(QStringLiteral("quorin.xml"), config, messages);
        ASSERT_EQ(messages.shown.size(), 1u) << c.what;
        EXPECT_EQ(messages.shown[0].icon, UserMessages::Icon::Information);
        EXPECT_EQ(messages.shown[0].text, QStringLiteral("Error loading settings. Default settings will be restored"));
        EXPECT_FALSE(QFile::exists(settingsPath())) << c.what;
        EXPECT_EQ(config.codec, 0) << c.what;
        EXPECT_EQ(config.datafolder, folder()) << c.what;
    }
}

TEST_F(SettingsFileTest, UnwritableDataFolderRaisesAClearErrorAndKeepsTheOldFile)
{
    Config config;
    loadsettings(QStringLiteral("quorin.xml"), config, messages);
    savesettings(QStringLiteral("quorin.xml"), config);
    // A file where the folder should be cannot be written into, not even by root.
    const QString blocked = home.path() + QStringLiteral("/blocked");
    QFile(blocked).open(QIODevice::WriteOnly);
    qputenv("XDG_CONFIG_HOME", blocked.toUtf8());
    try {
        savesettings(QStringLiteral("quorin.xml"), config);
        FAIL() << "saving into a file as folder succeeded";
    } catch (const SettingsSaveError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Can not save the settings to "))) << error.what();
    }
    EXPECT_TRUE(QFile::exists(settingsPath()));
}

} // namespace
