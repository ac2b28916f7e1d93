/*
 * Runs station recordings against a live Icecast server and follows each from its start to its
 * finished file. A take is started with an address and a folder, is known by its id from then on,
 * and is watched through its facts and the signals for finished files and ended takes. Stopping
 * only asks: the facts stay readable until the take has ended, so the tests wait for that signal
 * before they examine files. Trouble with a station arrives as notices on a board that the fixture
 * shares with the takes. Time is faked for the lengths, but the audio comes in real time.
 */
#include "app/stationtakes.h"
#include "notices/noticeboard.h"
#include "stream/icecastserver.h"
#include "support/fakes.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

// What ffprobe finds in a file: its codec, or empty when it cannot read it.
QString codecOf(const QString& path)
{
    QProcess ffprobe;
    // The options leave nothing but the codec name in the output, one line for each stream, with
    // no keys or section marks, so the trimmed result can be compared directly.
    ffprobe.start(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name"), QStringLiteral("-of"), QStringLiteral("default=nw=1:nk=1"), path});
    ffprobe.waitForFinished(10000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

// The notices of a take's topic on the board.
std::vector<NoticeBoard::Notice> noticesOf(const NoticeBoard& board, const QString& topic)
{
    // The notices are copied in the board's order. The list does not follow later changes, so a
    // test must call this again after the board may have changed.
    std::vector<NoticeBoard::Notice> found;
    for (const NoticeBoard::Notice& notice : board.notices()) {
        if (notice.topic == topic)
            found.push_back(notice);
    }
    return found;
}

// Each test makes its own StationTakes as a local, so it is gone before the clock, the messages
// and the server that it works with.
class StationTakesTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start()) << m_server.errorLog().toStdString();
        ASSERT_TRUE(m_server.startSource(QStringLiteral("/x.mp3"))) << m_server.errorLog().toStdString();
    }

    IcecastServer m_server;
    QTemporaryDir m_folder;
    FakeClock m_clock;
    NoticeBoard m_board;
    // Bound to m_board and therefore declared after it: the board exists before the messages refer
    // to it and outlives them.
    NoticeMessages m_messages{m_board};
};

// Two stations at once, each into its own file; a stop is only asked, and the take stays, stopping,
// until its file is finished, while the other goes on.
TEST_F(StationTakesTest, StationsRecordAtOnceEachIntoItsOwnFileAndStopWithoutWaiting)
{
    ASSERT_TRUE(m_server.startSource(QStringLiteral("/x.ogg"))) << m_server.errorLog().toStdString();
    StationTakes takes(m_messages, m_clock);
    std::vector<std::pair<QString, qint64>> finished;
    QObject::connect(&takes, &StationTakes::fileFinished, &takes,
        [&](const QString& path, qint64 bytes) { finished.emplace_back(path, bytes); });
    std::vector<std::uint64_t> ended;
    QObject::connect(&takes, &StationTakes::ended, &takes, [&](std::uint64_t id) { ended.push_back(id); });

    EXPECT_FALSE(takes.recording());
    const std::uint64_t mp3 = takes.start(m_server.url(QStringLiteral("/x.mp3")), m_folder.path());
    // Sets the two starts 1500 ms apart on the fake clock. With the 2500 ms added once both are
    // writing, the first take is 1500 + 2500 = 4000 ms long and the second 2500 ms, exactly,
    // however long the server took.
    m_clock.advanceMs(1500);
    const std::uint64_t ogg = takes.start(m_server.url(QStringLiteral("/x.ogg")), m_folder.path());
    ASSERT_NE(mp3, ogg);
    EXPECT_TRUE(takes.recording());
    ASSERT_TRUE(waitUntil(
        [&] {
            const std::vector<StationTakeFacts> all = takes.takes();
            return all.size() == 2 && all[0].bytes > 0 && all[1].bytes > 0;
        },
        15000));
    m_clock.advanceMs(2500);
    const std::vector<StationTakeFacts> running = takes.takes();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_EQ(running[0].id, mp3);
    EXPECT_EQ(running[0].url, m_server.url(QStringLiteral("/x.mp3")));
    EXPECT_EQ(running[0].elapsedMs, 4000);
    EXPECT_EQ(running[1].id, ogg);
    EXPECT_EQ(running[1].elapsedMs, 2500);
    EXPECT_NE(running[0].file, running[1].file);
    for (const StationTakeFacts& facts : running) {
        EXPECT_FALSE(facts.stopping);
        EXPECT_FALSE(facts.stationLost);
        EXPECT_EQ(QFileInfo(facts.file).absolutePath(), QDir(m_folder.path()).absolutePath());
        EXPECT_TRUE(QFileInfo::exists(facts.file)) << facts.file.toStdString();
    }

    // A station may change its title, and so its file, at any time: what a take writes is read
    // at its stop.
    const QString mp3File = takes.take(mp3)->file;
    takes.stop(mp3);
    // Asked straight after the stop, before any wait, so the take must still be listed, marked as
    // stopping. Once it has ended, the same call returns nothing.
    const std::optional<StationTakeFacts> stopping = takes.take(mp3);
    ASSERT_TRUE(stopping) << "the stop waited for the take";
    EXPECT_TRUE(stopping->stopping);
    EXPECT_TRUE(takes.recording());
    ASSERT_TRUE(waitUntil([&] { return !ended.empty(); }, 10000));
    EXPECT_EQ(ended, std::vector<std::uint64_t>{mp3});
    EXPECT_FALSE(takes.take(mp3));
    EXPECT_TRUE(takes.recording());
    ASSERT_EQ(takes.takes().size(), 1u);
    EXPECT_EQ(takes.takes().front().id, ogg);
    ASSERT_FALSE(finished.empty());
    EXPECT_EQ(finished.back().first, mp3File);
    EXPECT_EQ(codecOf(mp3File), QStringLiteral("mp3"));

    const QString oggFile = takes.take(ogg)->file;
    takes.stopAll();
    // A take that is only finishing its file no longer counts as recording, so this is false at
    // once, although ended is still to come for the second take.
    EXPECT_FALSE(takes.recording());
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 2; }, 10000));
    EXPECT_TRUE(takes.takes().empty());
    EXPECT_EQ(finished.back().first, oggFile);
    EXPECT_EQ(codecOf(oggFile), QStringLiteral("vorbis"));
    // The size told with each finished file must be the size on disk, so the signal may come only
    // after the last byte is written.
    for (const auto& [path, bytes] : finished)
        EXPECT_EQ(bytes, QFileInfo(path).size()) << path.toStdString();
    EXPECT_TRUE(m_board.notices().empty());
}

// A lost station is a warning on the board until it is back, which replaces it; a take that cannot
// go on is an error, and ends.
TEST_F(StationTakesTest, ALostStationIsANoticeThatItsReturnReplacesAndAFailureEndsTheTake)
{
    StationTakes takes(m_messages, m_clock);
    bool ended = false;
    QObject::connect(&takes, &StationTakes::ended, &takes, [&] { ended = true; });
    const std::uint64_t id = takes.start(m_server.url(QStringLiteral("/x.mp3")), m_folder.path());
    // The topic carries the take's id. Notices on one topic replace each other, so two stations in
    // trouble would not overwrite each other's notice.
    const QString topic = QStringLiteral("station-%1").arg(id);
    ASSERT_TRUE(waitUntil([&] { return takes.take(id)->bytes > 0; }, 15000));

    m_server.stop();
    // The loss is noticed only after the server has gone, so the notice is awaited. The take is
    // not ended by it: it stays listed and counts as recording, which keeps take(id) valid in the
    // waits below.
    ASSERT_TRUE(waitUntil([&] { return !noticesOf(m_board, topic).empty(); }, 15000));
    std::vector<NoticeBoard::Notice> notices = noticesOf(m_board, topic);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].icon, UserMessages::Icon::Warning);
    EXPECT_EQ(notices[0].caption, QStringLiteral("Station lost"));
    EXPECT_TRUE(notices[0].text.contains(m_server.url(QStringLiteral("/x.mp3")))) << notices[0].text.toStdString();
    EXPECT_TRUE(takes.take(id)->stationLost);
    EXPECT_TRUE(takes.recording());

    ASSERT_TRUE(m_server.start()) << m_server.errorLog().toStdString();
    ASSERT_TRUE(m_server.startSource(QStringLiteral("/x.mp3"))) << m_server.errorLog().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !takes.take(id)->stationLost; }, 30000));
    notices = noticesOf(m_board, topic);
    // Still one notice: the return took the place of the warning instead of being added to it.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].icon, UserMessages::Icon::Information);
    EXPECT_EQ(notices[0].caption, QStringLiteral("Station back"));
    EXPECT_TRUE(notices[0].text.startsWith(
        QStringLiteral("The station %1 is back after ").arg(m_server.url(QStringLiteral("/x.mp3")))))
        << notices[0].text.toStdString();
    takes.stop(id);
    ASSERT_TRUE(waitUntil([&] { return ended; }, 10000));

    // The server's status page is no station's stream.
    ended = false;
    // The notice of the first take's return stays on the board, so the error is checked as one
    // more than before, with the newest in front.
    const std::size_t before = m_board.notices().size();
    takes.start(m_server.url(QStringLiteral("/status-json.xsl")), m_folder.path());
    // Nobody calls stop here: the take ends by itself when the answer turns out not to be a stream
    // it can record.
    ASSERT_TRUE(waitUntil([&] { return ended; }, 15000));
    EXPECT_FALSE(takes.recording());
    EXPECT_TRUE(takes.takes().empty());
    ASSERT_EQ(m_board.notices().size(), before + 1);
    EXPECT_EQ(m_board.notices().front().icon, UserMessages::Icon::Error);
    EXPECT_EQ(m_board.notices().front().caption, QStringLiteral("Station Recording Error"));
    EXPECT_EQ(m_board.notices().front().text,
        QStringLiteral("The station sends audio in a form that cannot be recorded as sent."));
}

// Takes still running when the program ends are stopped, their files finished whole.
TEST_F(StationTakesTest, TakesRunningAtTheEndFinishTheirFiles)
{
    QString file;
    {
        // The inner scope destroys the takes while one is running. The file is examined right
        // after it with no wait, so the destructor itself must finish the file before it returns.
        StationTakes takes(m_messages, m_clock);
        const std::uint64_t id = takes.start(m_server.url(QStringLiteral("/x.mp3")), m_folder.path());
        ASSERT_TRUE(waitUntil([&] { return takes.take(id)->bytes > 0; }, 15000));
        file = takes.take(id)->file;
    }
    EXPECT_EQ(codecOf(file), QStringLiteral("mp3"));
    QProcess ffmpeg;
    // Decodes the whole file and throws the result away, where ffprobe only identifies the stream.
    // With errors as the only output, an empty error stream and exit code 0 mean that no broken
    // frame was reported, even at the end.
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file, QStringLiteral("-f"),
            QStringLiteral("null"), QStringLiteral("-")});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    EXPECT_EQ(ffmpeg.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(ffmpeg.readAllStandardError()), QString());
}

} // namespace
