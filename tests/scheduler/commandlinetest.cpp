/*
 * Checks that splitCommandLine breaks a line into words by shell quoting rules while leaving
 * variables, wildcards and operators as plain text, and that an unclosed quote gives an error text
 * instead of words.
 */
#include "scheduler/commandline.h"

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

TEST(SplitCommandLine, SplitsLikeAShellAndExpandsNothing)
{
    struct Case {
        QString line;
        QStringList words;
    };
    // Quoted and bare pieces that touch form one word: a'b c'"d e"f gives "ab cd ef". Inside
    // double quotes a backslash before x stays, as does one at the end of the line, but a
    // backslash before a line break vanishes with it.
    const Case cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"firefox", {"firefox"}},
        {"  /usr/bin/firefox   --new-window  ", {"/usr/bin/firefox", "--new-window"}},
        {"\"/opt/My Browser/browser\" -x", {"/opt/My Browser/browser", "-x"}},
        {"'/opt/My Browser/browser'", {"/opt/My Browser/browser"}},
        {"a'b c'\"d e\"f", {"ab cd ef"}},
        {"'' \"\"", {"", ""}},
        {"a\\ b \\\"c", {"a b", "\"c"}},
        {"\"a \\\"b\\\" \\$HOME \\\\ \\x\"", {"a \"b\" $HOME \\ \\x"}},
        {"'a \\\"b\\\"'", {"a \\\"b\\\""}},
        {"$HOME ~ *.txt $(id) `id`", {"$HOME", "~", "*.txt", "$(id)", "`id`"}},
        {"a;b|c&d>e<f (g)", {"a;b|c&d>e<f", "(g)"}},
        {"a \\\nb", {"a", "b"}},
        {"end\\", {"end\\"}},
    };
    for (const Case& c : cases) {
        QString error;
        const auto words = splitCommandLine(c.line, &error);
        ASSERT_TRUE(words.has_value()) << c.line.toStdString();
        EXPECT_EQ(*words, c.words) << c.line.toStdString();
    }
}

TEST(SplitCommandLine, UnclosedQuoteIsAnError)
{
    // In the third line the second quote is escaped, so it does not close the first.
    for (const QString& line : {QStringLiteral("\"a"), QStringLiteral("a 'b"), QStringLiteral("\"a\\\"")}) {
        QString error;
        EXPECT_FALSE(splitCommandLine(line, &error).has_value()) << line.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
}

} // namespace
