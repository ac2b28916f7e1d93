/*
 * Reads source texts as given on the command line into SourceChoice values and prints them back,
 * so that for each listed form the two functions undo one another.
 */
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
    // An empty name after the colon gives the default choice. It stands outside the table, whose
    // rows must print back unchanged.
    EXPECT_EQ(parseSourceSpec(QStringLiteral("output:")), SourceChoice());

    // The kind is matched with its letter case, and an application needs a name that is not blank.
    for (const char* bad : {"", "speakers", "Output", "app", "app:", "app:  ", "microphone:x"})
        EXPECT_FALSE(parseSourceSpec(QString::fromUtf8(bad))) << bad;
}
