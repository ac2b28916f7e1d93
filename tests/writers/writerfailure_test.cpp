#include "writertestsupport.h"

#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "support/ringfeed.h"
#include "writers/codectable.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace aurevant;

namespace {

constexpr std::uint32_t kRate = 48000;

struct FailureCase {
    int codec;
    const char* name;
    const char* tool;
    std::vector<const char*> arguments;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// A recorder writing the case's format with its real writer into a temporary folder.
class WriterFailureTest : public testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override
    {
        config.outputFolder = dir.path();
        config.programFolder = dir.path() + QLatin1Char('/');
        config.codec = GetParam().codec;
        config.autoName = false;
        recorder.setRecordingFormat(makePcmFormat(kRate, 2));
        recorder.setCaptureState(&capture);
        path = dir.filePath(QLatin1String(GetParam().name));
        view.saveAnswers.push_back(path);
    }

    // Hands over one block of a tone, `ms` long.
    void block(int ms)
    {
        const std::vector<std::int16_t> audio = stereoTone(kRate, ms / 1000.0, 997, 3001, 0.5);
        clock.advanceMs(ms);
        ring(audio.data(), static_cast<int>(audio.size() * 2));
    }

    QTemporaryDir dir;
    QString path;
    Config config;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    RecordingController recorder{config, view, messages, clock};
    RingFeed ring{recorder};
};

QStringList checkArguments(const FailureCase& c, const QString& path)
{
    QStringList arguments;
    for (const char* argument : c.arguments)
        arguments << QLatin1String(argument);
    return arguments << path;
}

// A full disk during an encoded recording ends it the way a failing WAV file does: one message
// with the reason, the recorder Ready, and a file the independent tools still read.
TEST_P(WriterFailureTest, FullDiskStopsTheRecordingWithOneMessageAndAPlayableFile)
{
    const FailureCase c = GetParam();
    recorder.start();
    recorder.waitForRecorder();
    ASSERT_TRUE(recorder.writing());
    for (int i = 0; i < 20; ++i)
        block(100);
    {
        const FileSizeLimit limit(fileSize(path) + 40000);
        for (int i = 0; i < 100 && recorder.writing(); ++i)
            block(100);
        for (int i = 0; i < 5; ++i)
            block(100);
    }
    QCoreApplication::processEvents();

    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Can not write audio file."));
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << messages.shown[0].text.toStdString();

    const ToolResult check = runTool(QLatin1String(c.tool), checkArguments(c, path));
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << check.output.toStdString();
    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_GE(decoded.samples.size() / 2, std::size_t{kRate});
}

// The disk fills while the writer completes the file: finish() says so, and the file still ends
// cleanly on what was written.
TEST_P(WriterFailureTest, FullDiskAtTheFinishIsReportedAndLeavesAPlayableFile)
{
    const FailureCase c = GetParam();
    {
        std::unique_ptr<AudioWriter> writer = createWriter(c.codec, path, contextFor(kRate));
        // Not a whole number of the WAV writer's buffers, so it too has audio left to write.
        feed(*writer, stereoTone(kRate, 1.05, 997, 3001, 0.5), kRate);
        const FileSizeLimit limit(fileSize(path));
        try {
            writer->finish();
            ADD_FAILURE() << "finish() reported success on a full disk";
        } catch (const WriterError& error) {
            EXPECT_EQ(error.code(), EFBIG);
            EXPECT_TRUE(error.message().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
                << error.message().toStdString();
        }
        EXPECT_NO_THROW(writer->finish()) << "a second finish does nothing";
    }

    const ToolResult check = runTool(QLatin1String(c.tool), checkArguments(c, path));
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << check.output.toStdString();
    // The FLAC checksum covers audio that never reached the disk, so it stays unset; that is
    // the only warning allowed.
    QStringList warnings = check.output.split(QLatin1Char('\n')).filter(QStringLiteral("warning"), Qt::CaseInsensitive);
    warnings.removeIf([](const QString& line) { return line.contains(QStringLiteral("MD5 signature")); });
    EXPECT_TRUE(warnings.isEmpty()) << check.output.toStdString();
    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_GE(decoded.samples.size() / 2, std::size_t{kRate / 2});
}

// The user is told when the end of a stopped recording could not be written, not "finished".
TEST_P(WriterFailureTest, FullDiskAtTheStopShowsOneMessage)
{
    recorder.start();
    recorder.waitForRecorder();
    // Not a whole number of the WAV writer's buffers, so it too has audio left to write.
    for (int i = 0; i < 10; ++i)
        block(125);
    // Without a running capture the stop completes the file at once, so no block write fails
    // first: the failure is the completion's own.
    capture.running = false;
    {
        const FileSizeLimit limit(fileSize(path));
        recorder.stop();
        recorder.waitForRecorder();
    }
    QCoreApplication::processEvents();

    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(recorder.status(), RecorderStatus::Ready);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Can not write audio file."));
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("The end of the file")))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << messages.shown[0].text.toStdString();
    EXPECT_TRUE(decodeWithSndfile(path).ok);
}

INSTANTIATE_TEST_SUITE_P(Codecs, WriterFailureTest,
    testing::Values(FailureCase{kCodecWav, "full.wav", "sox", {"--info"}},
        FailureCase{kCodecMp3, "full.mp3", "mpg123", {"--test"}}, FailureCase{kCodecOgg, "full.ogg", "ogginfo", {}},
        FailureCase{kCodecFlac, "full.flac", "flac", {"--test", "--silent"}},
        FailureCase{kCodecOpus, "full.opus", "opusinfo", {}}),
    [](const testing::TestParamInfo<FailureCase>& testCase) {
        std::string name = testCase.param.name;
        return name.substr(name.find('.') + 1);
    });

} // namespace
