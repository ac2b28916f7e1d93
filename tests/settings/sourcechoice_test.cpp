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
