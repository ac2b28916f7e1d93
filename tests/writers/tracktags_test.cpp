/*
 * Encodes a three-second tone with track tags in the formats MP3, Ogg Vorbis, FLAC and Opus, then
 * reads the tags back with command-line tools written for those formats. The tests check two ways
 * of tagging: tags known when the writer is created, and tags handed over just before it finishes.
 * The fixture writes through createWriter(), so the codec in the test parameter picks the writer,
 * and the listing tool's output is searched as plain text. Decoding the file as well shows that
 * tagging left the audio intact.
 */
#include "writertestsupport.h"

#include "writers/codectable.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

constexpr std::uint32_t kRate = 44100;

// One row per format. The names must match the tool's listing exactly, since the text searches are
// case-sensitive.
struct TrackTagCase {
    int codec;
    const char* name;
    const char* tagTool; // lists the file's tags, one NAME=value a line
    // These go before the file's path; the list is empty where the tool needs nothing but the
    // path.
    std::vector<const char*> tagArguments;
    // ID3 frame names in mid3v2's listing, comment names in the others'.
    const char* titleName;
    const char* artistName;
    const char* albumName;
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// TrackTagCase; failures then show the name.
void PrintTo(const TrackTagCase& c, std::ostream* out)
{
    *out << c.name;
}

class TrackTagsTest : public testing::TestWithParam<TrackTagCase> {
protected:
    // Writes three seconds of tone with the tags, with or without the loudness tags after it.
    QString write(const QString& name, const TrackTags& tags, bool loudnessTags)
    {
        // The context must be complete before createWriter(), which gets the tags only through it.
        WriterContext context = contextFor(kRate);
        context.trackTags = tags;
        context.loudnessTags = loudnessTags;
        std::unique_ptr<AudioWriter> writer = createWriter(GetParam().codec, dir.filePath(name), context);
        feed(*writer, stereoTone(kRate, 3.0, 440, 660, 0.3), kRate);
        // The gain is handed over after the audio but before finish().
        if (loudnessTags)
            writer->setReplayGain({-4.5, 0.3});
        writer->finish();
        // Callers open the path the writer reports, not the name passed in, which has no
        // extension.
        return writer->fileName();
    }

    QString listing(const QString& path)
    {
        QStringList arguments;
        for (const char* argument : GetParam().tagArguments)
            arguments << QLatin1String(argument);
        const ToolResult result = runTool(QLatin1String(GetParam().tagTool), arguments << path);
        // An EXPECT and not an ASSERT, because ASSERT macros return without a value and this
        // method returns a string.
        EXPECT_EQ(result.exitCode, 0) << result.output.toStdString();
        return result.output;
    }

    static QString line(const char* name, const QString& value)
    {
        return QLatin1String(name) + QLatin1Char('=') + value;
    }

    // GoogleTest builds a new fixture for each test, so file names need to differ only within one
    // test.
    QTemporaryDir dir;
};

TEST_P(TrackTagsTest, FileCarriesTitleArtistAndAlbum)
{
    // Accented letters show that the encoding survives. The title has its own equals sign, so the
    // MP3 line to find is "TIT2=Añoranza = ¿nostalgia?", with nothing lost after the second sign.
    const TrackTags tags{
        QStringLiteral("Añoranza = ¿nostalgia?"), QStringLiteral("Los Árboles"), QStringLiteral("Raíces")};
    for (const bool loudnessTags : {false, true}) {
        // The flag is formatted as a number, giving track0 and then track1, so the second file
        // does not overwrite the first.
        const QString path = write(QStringLiteral("track%1").arg(loudnessTags), tags, loudnessTags);
        // The tags stand before the audio, which plays whole all the same.
        const Decoded decoded = decodeWithSndfile(path);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        // Samples are counted over both channels: 3 * 44100 * 2 = 264600. It is a lower bound
        // because a lossy decoder may return some padding too.
        EXPECT_GE(decoded.samples.size(), 3 * kRate * 2);
        const QString text = listing(path);
        EXPECT_TRUE(text.contains(line(GetParam().titleName, tags.title))) << text.toStdString();
        EXPECT_TRUE(text.contains(line(GetParam().artistName, tags.artist))) << text.toStdString();
        EXPECT_TRUE(text.contains(line(GetParam().albumName, tags.album))) << text.toStdString();
        // ReplayGain's gain, or in Opus the R128 gain.
        EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("(REPLAYGAIN|R128)_TRACK_GAIN"))), loudnessTags)
            << text.toStdString();
    }
}

TEST_P(TrackTagsTest, UnknownFieldsAreLeftOut)
{
    const QString text = listing(write(QStringLiteral("titleonly"), {QStringLiteral("Only a title"), {}, {}}, false));
    EXPECT_TRUE(text.contains(line(GetParam().titleName, QStringLiteral("Only a title")))) << text.toStdString();
    // Searching for the name with its equals sign also catches a field written with an empty
    // value.
    EXPECT_FALSE(text.contains(QLatin1String(GetParam().artistName) + QLatin1Char('='))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String(GetParam().albumName) + QLatin1Char('='))) << text.toStdString();
}

// A file begun before its track was known: the track given at the finish replaces the tags it was
// created with, in the room at its start, with the loudness tags and chapters or without them.
TEST_P(TrackTagsTest, TagsGivenAtTheFinishReplaceThoseOfTheStartInPlace)
{
    // The empty album matters in the "retagged" case: the old album has to disappear, so the new
    // tags replace the old set as a whole and are not merged into it.
    const TrackTags later{QStringLiteral("Añoranza"), QStringLiteral("Los Árboles"), QString()};
    const struct {
        const char* name;
        TrackTags atStart;
        bool loudnessTags;
        bool chapters;
    } cases[] = {
        {"untagged", {}, false, false},
        {"loudness", {}, true, false},
        {"retagged", {QStringLiteral("Old"), QStringLiteral("Old artist"), QStringLiteral("Old album")}, true, false},
        {"chapters", {}, true, true},
    };
    const std::vector<std::int16_t> tone = stereoTone(kRate, 3.0, 440, 660, 0.3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriterContext context = contextFor(kRate);
        context.trackTags = c.atStart;
        // Set for both files of a case, so that they differ only in whether setTrackTags() was
        // called.
        context.trackTagsLater = true;
        context.loudnessTags = c.loudnessTags;
        context.chapters = c.chapters;
        const auto written = [&](const QString& name, bool retag) {
            std::unique_ptr<AudioWriter> writer = createWriter(GetParam().codec, dir.filePath(name), context);
            feed(*writer, tone, kRate);
            if (c.loudnessTags)
                writer->setReplayGain({-4.5, 0.3});
            if (c.chapters)
                writer->setChapters({{0, QStringLiteral("Intro")}, {kRate, QStringLiteral("Verse")}});
            if (retag)
                writer->setTrackTags(later);
            writer->finish();
            return writer->fileName();
        };
        const QString path = written(QLatin1String(c.name), true);
        // The reference file keeps its starting tags; its size and samples are what the retagged
        // file is compared with.
        const QString untouched = written(QLatin1String(c.name) + QStringLiteral("-kept"), false);
        // The same bytes of audio at the same places: the file neither grew nor shifted.
        EXPECT_EQ(fileSize(path), fileSize(untouched));
        const Decoded decoded = decodeWithSndfile(path);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        // Exact equality holds even for lossy formats, as both files encode the same tone with the
        // same settings.
        EXPECT_EQ(decoded.samples, decodeWithSndfile(untouched).samples);
        EXPECT_GE(decoded.samples.size(), 3 * kRate * 2);

        const QString text = listing(path);
        EXPECT_TRUE(text.contains(line(GetParam().titleName, later.title))) << text.toStdString();
        EXPECT_TRUE(text.contains(line(GetParam().artistName, later.artist))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String(GetParam().albumName) + QLatin1Char('='))) << text.toStdString();
        // All three starting values of the "retagged" case begin with "Old", so one search covers
        // them.
        EXPECT_FALSE(text.contains(QStringLiteral("Old"))) << text.toStdString();
        // Comparing with the flag checks both directions: the gain survives retagging, and none
        // appears where none was asked for.
        EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral("(REPLAYGAIN|R128)_TRACK_GAIN"))), c.loudnessTags)
            << text.toStdString();
        // A second reader, which uses the same field names for all formats, MP3 included.
        const QVariantMap tags = probeTags(path);
        EXPECT_EQ(tags.value(QStringLiteral("TITLE")).toString(), later.title);
        EXPECT_EQ(tags.value(QStringLiteral("ARTIST")).toString(), later.artist);
        if (c.chapters) {
            const QJsonObject chapters = probe(path, {QStringLiteral("-show_chapters")});
            EXPECT_EQ(chapters.value(QStringLiteral("chapters")).toArray().size(), 2);
        }
    }
}

// The last argument names the tests after the format, as in
// Codecs/TrackTagsTest.UnknownFieldsAreLeftOut/mp3, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Codecs, TrackTagsTest,
    testing::Values(TrackTagCase{kCodecMp3, "mp3", "mid3v2", {"--list"}, "TIT2", "TPE1", "TALB"},
        TrackTagCase{kCodecOgg, "ogg", "vorbiscomment", {"--list"}, "TITLE", "ARTIST", "ALBUM"},
        TrackTagCase{kCodecFlac, "flac", "metaflac", {"--export-tags-to=-"}, "TITLE", "ARTIST", "ALBUM"},
        TrackTagCase{kCodecOpus, "opus", "opusinfo", {}, "TITLE", "ARTIST", "ALBUM"}),
    [](const testing::TestParamInfo<TrackTagCase>& testCase) { return std::string(testCase.param.name); });

} // namespace
