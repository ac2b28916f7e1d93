#include "base/sourcechoice.h"

#include <gtest/gtest.h>

using namespace aurevant;

TEST(SourceSpecTest, CommandLineFormsReadAndWriteBack)
{
    using Kind = SourceChoice::Kind;
    const struct {
        const char* spec;
        SourceChoice expected;
    } good[] = {
        {"output", {Kind::Output, {}, {}}},
        {"output:alsa_output.usb-Foo:Bar.analog-stereo", {Kind::Output, "alsa_output.usb-Foo:Bar.analog-stereo", {}}},
        {"input", {Kind::Input, {}, {}}},
        {"input:mic", {Kind::Input, "mic", {}}},
        {"mix", {Kind::OutputAndInput, {}, {}}},
        {"mix:mic", {Kind::OutputAndInput, "mic", {}}},
        {"app:Firefox", {Kind::Application, {}, "Firefox"}},
        {"app:Music Player", {Kind::Application, {}, "Music Player"}},
        {"mix+app:Firefox", {Kind::OutputAndInput, {}, "Firefox"}},
        {"mix:alsa_input.usb+app:Music Player", {Kind::OutputAndInput, "alsa_input.usb", "Music Player"}},
    };
    for (const auto& c : good) {
        const std::optional<SourceChoice> choice = parseSourceSpec(QString::fromUtf8(c.spec));
        ASSERT_TRUE(choice) << c.spec;
        EXPECT_EQ(*choice, c.expected) << c.spec;
        EXPECT_EQ(sourceSpec(*choice), QString::fromUtf8(c.spec));
    }
    EXPECT_EQ(parseSourceSpec(QStringLiteral("output:")), SourceChoice());

    for (const char* bad :
        {"", "speakers", "Output", "app", "app:", "app:  ", "microphone:x", "mix+app:", "mix+app: ", "input+app:x"})
        EXPECT_FALSE(parseSourceSpec(QString::fromUtf8(bad))) << bad;
}

// A name longer than a sound server gives (256 bytes of UTF-8) is no source.
TEST(SourceSpecTest, NamesOverTheLongestAServerGivesAreRefused)
{
    const struct {
        QString spec;
        bool read;
    } cases[] = {
        {QStringLiteral("app:") + QString(256, QLatin1Char('a')), true},
        {QStringLiteral("app:") + QString(257, QLatin1Char('a')), false},
        {QStringLiteral("app:  ") + QString(256, QLatin1Char('a')) + QStringLiteral("  "), true},
        {QStringLiteral("app:") + QString(128, QChar(0xe9)), true},
        {QStringLiteral("app:") + QString(129, QChar(0xe9)), false},
        {QStringLiteral("output:") + QString(256, QLatin1Char('o')), true},
        {QStringLiteral("input:") + QString(257, QLatin1Char('i')), false},
        {QStringLiteral("mix:") + QString(257, QLatin1Char('m')), false},
        {QStringLiteral("mix+app:") + QString(256, QLatin1Char('a')), true},
        {QStringLiteral("mix:mic+app:") + QString(257, QLatin1Char('a')), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseSourceSpec(c.spec).has_value(), c.read) << c.spec.size();
        EXPECT_EQ(sourceSpecNameTooLong(c.spec), !c.read) << c.spec.size();
    }
}

// A station's address: http:// or https:// with a host, at most 2048 bytes of UTF-8, and nothing else,
// on every path (the command line, the bus and another start read it as parseSourceSpec does).
TEST(SourceSpecTest, StationAddressesAreHttpOrHttpsAndAtMost2048Bytes)
{
    const QString longPath = QStringLiteral("http://radio.example/") + QString(2048 - 21, QLatin1Char('a'));
    const QString longUtf8 = QStringLiteral("http://radio.example/") + QString(1013, QChar(0xe9));
    const struct {
        QString address;
        bool good;
    } cases[] = {
        {QStringLiteral("http://radio.example/stream.mp3"), true},
        {QStringLiteral("https://radio.example:8443/live?format=ogg&x=1"), true},
        {QStringLiteral("http://127.0.0.1:8000/a.ogg"), true},
        {QStringLiteral("http://[::1]:8000/a.ogg"), true},
        {QStringLiteral("https://radio.example/listen.pls"), true},
        {QStringLiteral("http://user:secret@radio.example/x"), true},
        {longPath, true},
        {longPath + QLatin1Char('a'), false},
        {longUtf8, true},
        {longUtf8 + QChar(0xe9), false},
        {QString(), false},
        {QStringLiteral("radio.example/stream.mp3"), false},
        {QStringLiteral("ftp://radio.example/stream.mp3"), false},
        {QStringLiteral("file:///home/u/stream.mp3"), false},
        {QStringLiteral("mms://radio.example/live"), false},
        {QStringLiteral("http://"), false},
        {QStringLiteral("http:radio.example"), false},
        {QStringLiteral("http:///stream.mp3"), false},
        {QStringLiteral("http://radio example/x"), false},
        {QStringLiteral(" http://radio.example/x"), false},
        {QStringLiteral("http://radio.example/\"x\""), false},
        {QStringLiteral("javascript:alert(1)"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isStreamAddress(c.address), c.good) << qPrintable(c.address.left(60));
        const QString spec = QStringLiteral("url:") + c.address;
        const std::optional<SourceChoice> choice = parseSourceSpec(spec);
        ASSERT_EQ(choice.has_value(), c.good) << qPrintable(c.address.left(60));
        EXPECT_FALSE(sourceSpecNameTooLong(spec));
        if (!choice)
            continue;
        EXPECT_EQ(choice->kind, SourceChoice::Kind::Stream);
        EXPECT_EQ(choice->url, c.address);
        EXPECT_TRUE(choice->device.isEmpty());
        EXPECT_TRUE(choice->application.isEmpty());
        EXPECT_EQ(sourceSpec(*choice), spec);
    }
    EXPECT_FALSE(parseSourceSpec(QStringLiteral("url")));
    EXPECT_FALSE(parseSourceSpec(QStringLiteral("url:")));
    EXPECT_FALSE(parseSourceSpec(QStringLiteral("mix+url:http://radio.example/x")));
    EXPECT_EQ(sourceKindWord(SourceChoice::Kind::Stream), QStringLiteral("url"));
    EXPECT_EQ(sourceKindFromNumber(4), SourceChoice::Kind::Stream);
}

// The balance's gains: the side it leans away from goes down in a straight line, the other stays.
TEST(MixGainsTest, BalanceLowersTheOtherSide)
{
    const struct {
        int balance;
        float output;
        float input;
    } cases[] = {{0, 1.0f, 1.0f}, {-100, 1.0f, 0.0f}, {100, 0.0f, 1.0f}, {-50, 1.0f, 0.5f}, {25, 0.75f, 1.0f},
        {-300, 1.0f, 0.0f}, {300, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        const MixGains gains = mixGains(c.balance);
        EXPECT_FLOAT_EQ(gains.output, c.output) << c.balance;
        EXPECT_FLOAT_EQ(gains.input, c.input) << c.balance;
    }
}
