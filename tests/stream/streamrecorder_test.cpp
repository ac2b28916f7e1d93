#include "icecastserver.h"
#include "stream/framesplitter.h"
#include "stream/streamrecorder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace aurevant;

namespace {

constexpr int kId3RoomBytes = 1024;

// What a recorder told, collected on the test's thread.
struct TakeLog {
    explicit TakeLog(StreamRecorder& recorder)
    {
        QObject::connect(
            &recorder, &StreamRecorder::fileOpened, &recorder, [this](const QString& path) { opened.append(path); });
        QObject::connect(&recorder, &StreamRecorder::fileFinished, &recorder,
            [this](const QString& path, qint64) { finished.append(path); });
        QObject::connect(&recorder, &StreamRecorder::titleChanged, &recorder,
            [this](const QString& title) { titles.append(title); });
        QObject::connect(&recorder, &StreamRecorder::stationLost, &recorder, [this](const QString& text) {
            lost.append(text);
            lostTimer.start();
        });
        QObject::connect(&recorder, &StreamRecorder::stationBack, &recorder, [this](qint64 gap) {
            gaps.append(gap);
            measuredGap = lostTimer.elapsed();
        });
        QObject::connect(
            &recorder, &StreamRecorder::failed, &recorder, [this](const QString& text) { failures.append(text); });
        QObject::connect(&recorder, &StreamRecorder::stopped, &recorder, [this] { stopped = true; });
    }

    QStringList opened, finished, titles, lost, failures;
    QList<qint64> gaps;
    QElapsedTimer lostTimer;
    qint64 measuredGap = -1;
    bool stopped = false;
};

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What an independent decoder says of a file: ffmpeg's errors while decoding all of it.
QString decoderErrors(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
            QStringLiteral("null"), QStringLiteral("-")});
    ffmpeg.waitForFinished(30000);
    return QString::fromUtf8(ffmpeg.readAllStandardError()) +
        (ffmpeg.exitCode() != 0 ? QStringLiteral("exit %1").arg(ffmpeg.exitCode()) : QString());
}

QString ffprobeTag(const QString& path, const QString& tag)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("format_tags=%1:stream_tags=%1").arg(tag), QStringLiteral("-of"),
            QStringLiteral("default=nw=1:nk=1"), path});
    ffprobe.waitForFinished(10000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).split(QLatin1Char('\n')).first().trimmed();
}

// The MP3 frames of a file after its tag room, or empty when they do not run whole to its end.
QByteArray wholeMp3Frames(const QByteArray& file)
{
    if (!file.startsWith("ID3") || file.size() <= kId3RoomBytes)
        return {};
    const QByteArray frames = file.mid(kId3RoomBytes);
    qsizetype at = 0;
    while (at + 4 <= frames.size()) {
        const std::size_t length = mpegFrameLength(reinterpret_cast<const std::uint8_t*>(frames.constData() + at));
        if (length == 0)
            return {};
        at += static_cast<qsizetype>(length);
    }
    return at == frames.size() ? frames : QByteArray();
}

class StreamRecorderTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new IcecastServer;
        ASSERT_TRUE(s_server->start());
        ASSERT_TRUE(s_server->startSource(QStringLiteral("/x.mp3")));
        ASSERT_TRUE(s_server->startSource(QStringLiteral("/x.ogg")));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    StreamSettings settings(const QString& url) const
    {
        StreamSettings settings;
        settings.url = QUrl(url);
        settings.folder = m_folder.path();
        return settings;
    }
    QStringList filesRecorded() const
    {
        QStringList files;
        for (const QString& name : QDir(m_folder.path()).entryList(QDir::Files, QDir::Name))
            files.append(m_folder.filePath(name));
        return files;
    }
    static bool runFor(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        return !waitUntil([&] { return timer.elapsed() > ms; }, ms + 1000);
    }
    static void stopAndWait(StreamRecorder& recorder, TakeLog& log)
    {
        recorder.stop();
        ASSERT_TRUE(waitUntil([&] { return log.stopped; }, 10000));
    }

    static IcecastServer* s_server;
    QTemporaryDir m_folder;
};

IcecastServer* StreamRecorderTest::s_server = nullptr;

TEST_F(StreamRecorderTest, EachTitleGetsAFileOfTheStationsOwnWholeFrames)
{
    const QString mount = QStringLiteral("/x.mp3");
    ASSERT_TRUE(s_server->setTitle(mount, QStringLiteral("Alpha Artist - First Song")));
    // A plain download of the same stream over a longer window, without metadata.
    QProcess plain;
    const QString plainPath = m_folder.filePath(QStringLiteral("plain.download"));
    plain.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), plainPath, s_server->url(mount)});
    ASSERT_TRUE(plain.waitForStarted());
    runFor(300);

    QTemporaryDir recordings;
    StreamSettings take = settings(s_server->url(mount));
    take.folder = recordings.path();
    StreamRecorder recorder(take);
    TakeLog log(recorder);
    recorder.start();
    ASSERT_TRUE(waitUntil([&] { return log.titles.size() == 1; }, 10000));
    for (const QString& title : {QStringLiteral("Beta Band - Second Song"), QStringLiteral("Gamma - Third Song")}) {
        runFor(1500);
        const qsizetype before = log.titles.size();
        ASSERT_TRUE(s_server->setTitle(mount, title));
        ASSERT_TRUE(waitUntil([&] { return log.titles.size() > before; }, 10000));
    }
    runFor(1500);
    stopAndWait(recorder, log);
    runFor(500);
    plain.terminate();
    plain.waitForFinished();

    EXPECT_EQ(log.titles, (QStringList{"Alpha Artist - First Song", "Beta Band - Second Song", "Gamma - Third Song"}));
    ASSERT_EQ(log.finished.size(), 3);
    const struct {
        QString name, title, artist;
    } expected[] = {
        {"Alpha Artist - First Song.mp3", "First Song", "Alpha Artist"},
        {"Beta Band - Second Song.mp3", "Second Song", "Beta Band"},
        {"Gamma - Third Song.mp3", "Third Song", "Gamma"},
    };
    QByteArray recorded;
    for (int i = 0; i < 3; ++i) {
        const QString path = log.finished.at(i);
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(QFileInfo(path).fileName(), expected[i].name);
        EXPECT_EQ(ffprobeTag(path, QStringLiteral("title")), expected[i].title);
        EXPECT_EQ(ffprobeTag(path, QStringLiteral("artist")), expected[i].artist);
        EXPECT_EQ(decoderErrors(path), QString());
        const QByteArray frames = wholeMp3Frames(readFile(path));
        EXPECT_FALSE(frames.isEmpty()) << "not whole MP3 frames after the tag";
        recorded += frames;
    }
    // Together, byte for byte what the station sent in that time: nothing lost or doubled where
    // one file ends and the next begins.
    const QByteArray download = readFile(plainPath);
    ASSERT_GT(recorded.size(), 50000);
    EXPECT_GE(download.indexOf(recorded), 0) << "the files are no stretch of the plain download";
}

TEST_F(StreamRecorderTest, TwoStationsAtOnceGoToTwoPlayableFiles)
{
    QTemporaryDir mp3Folder, oggFolder;
    StreamSettings mp3 = settings(s_server->url(QStringLiteral("/x.mp3")));
    mp3.folder = mp3Folder.path();
    StreamSettings ogg = settings(s_server->url(QStringLiteral("/x.ogg")));
    ogg.folder = oggFolder.path();
    StreamRecorder first(mp3), second(ogg);
    TakeLog firstLog(first), secondLog(second);
    first.start();
    second.start();
    ASSERT_TRUE(waitUntil([&] { return !firstLog.opened.isEmpty() && !secondLog.opened.isEmpty(); }, 10000));
    runFor(3000);
    stopAndWait(first, firstLog);
    stopAndWait(second, secondLog);

    ASSERT_EQ(firstLog.finished.size(), 1);
    ASSERT_EQ(secondLog.finished.size(), 1);
    EXPECT_TRUE(firstLog.finished.first().endsWith(QLatin1String(".mp3")));
    EXPECT_TRUE(secondLog.finished.first().endsWith(QLatin1String(".ogg")));
    for (const QString& path : {firstLog.finished.first(), secondLog.finished.first()}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(decoderErrors(path), QString());
        EXPECT_GT(QFileInfo(path).size(), 20000);
    }
    QProcess ogginfo;
    ogginfo.start(QStringLiteral("ogginfo"), {secondLog.finished.first()});
    ogginfo.waitForFinished(10000);
    const QString report = QString::fromUtf8(ogginfo.readAllStandardOutput());
    EXPECT_EQ(ogginfo.exitCode(), 0) << report.toStdString();
    EXPECT_FALSE(report.contains(QLatin1String("WARNING"))) << report.toStdString();
}

} // namespace
