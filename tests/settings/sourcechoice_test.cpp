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
    };
    for (const auto& c : good) {
        const std::optional<SourceChoice> choice = parseSourceSpec(QString::fromUtf8(c.spec));
        ASSERT_TRUE(choice) << c.spec;
        EXPECT_EQ(*choice, c.expected) << c.spec;
        EXPECT_EQ(sourceSpec(*choice), QString::fromUtf8(c.spec));
    }
    EXPECT_EQ(parseSourceSpec(QStringLiteral("output:")), SourceChoice());

    for (const char* bad : {"", "speakers", "Output", "app", "app:", "app:  ", "microphone:x"})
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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseSourceSpec(c.spec).has_value(), c.read) << c.spec.size();
        EXPECT_EQ(sourceSpecNameTooLong(c.spec), !c.read) << c.spec.size();
    }
}
