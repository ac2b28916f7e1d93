/*
 * Checks the base name streamFileBaseName() makes from tags, with a given fallback when the title
 * is empty.
 */
#include "stream/streamfile.h"

#include <gtest/gtest.h>

using namespace aurevant;

TEST(StreamFileName, IsTheTitleWithoutWhatNoFileNameMayHold)
{
    // In "../../etc/passwd" slashes become "_" and the leading dots go, leaving "_.._etc_passwd".
    // Names are cut at 180 characters.
    const struct {
        TrackTags tags;
        QString name;
    } cases[] = {
        {{"Song", "Artist", {}}, "Artist - Song"},
        {{"Song", {}, {}}, "Song"},
        {{{}, "Artist only", {}}, "Station 2027-01-04 10-00-00"},
        {{"AC/DC\\Live", "Back/Slash", {}}, "Back_Slash - AC_DC_Live"},
        {{"../../etc/passwd", {}, {}}, "_.._etc_passwd"},
        {{"  Tab\there\n", {}, {}}, "Tab_here_"},
        {{"...", {}, {}}, "Stream"},
        {{QString(300, QLatin1Char('x')), {}, {}}, QString(180, QLatin1Char('x'))},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(streamFileBaseName(entry.tags, QStringLiteral("Station 2027-01-04 10-00-00")), entry.name)
            << entry.tags.title.toStdString();
}
