#include "writertestsupport.h"

#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"
#include "writers/codectable.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::uint32_t kRate = 48000;

struct FailureCase {
    int codec;
    const char* name;
    const char* tool;
    std::vector<const char*> arguments;
};

class WriterFailureTest : public testing::TestWithParam<FailureCase> { };

// A full disk during an encoded recording ends it the way a failing WAV file does: one message
// with the reason, the recorder Ready, and a file the independent tools still read.
TEST_P(WriterFailureTest, FullDiskStopsTheRecordingWithOneMessageAndAPlayableFile)
{
    const FailureCase c = GetParam();
    QTemporaryDir dir;
    Config config;
    config.outputFolder = dir.path();
    config.programFolder = dir.path() + QLatin1Char('/');
    config.codec = c.codec;
    config.autoName = false;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    RecordingController recorder(config, view, messages, clock);
    recorder.setRecordingFormat(makePcmFormat(kRate, 2));
    recorder.setCaptureState(&capture);

    const QString path = dir.filePath(QLatin1String(c.name));
    view.saveAnswers.push_back(path);
    recorder.start();
    ASSERT_TRUE(recorder.writing());

    const std::vector<std::int16_t> audio = stereoTone(kRate, 0.1, 997, 3001, 0.5);
    const auto block = [&] {
        clock.advanceMs(100);
        recorder.processBlock(audio.data(), static_cast<int>(audio.size() * 2));
    };
    for (int i = 0; i < 20; ++i)
        block();
    {
        const FileSizeLimit limit(fileSize(path) + 40000);
        for (int i = 0; i < 100 && recorder.writing(); ++i)
            block();
        for (int i = 0; i < 5; ++i)
            block();
    }

    EXPECT_FALSE(recorder.writing());
    EXPECT_EQ(view.lastStatus(), RecordingController::StatusReady);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Can not write audio file."));
    EXPECT_TRUE(messages.shown[0].text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << messages.shown[0].text.toStdString();

    QStringList arguments;
    for (const char* argument : c.arguments)
        arguments << QLatin1String(argument);
    arguments << path;
    const ToolResult check = runTool(QLatin1String(c.tool), arguments);
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_FALSE(check.output.contains(QStringLiteral("error"), Qt::CaseInsensitive)) << check.output.toStdString();
    const Decoded decoded = decodeWithSndfile(path);
    ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
    EXPECT_GE(decoded.samples.size() / 2, std::size_t{kRate});
}

// The disk fills while the writer flushes the encoder at the close: the file still ends cleanly.
TEST_P(WriterFailureTest, FullDiskAtTheCloseLeavesAPlayableFile)
{
    const FailureCase c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QLatin1String(c.name));
    {
        std::unique_ptr<AudioWriter> writer = createWriter(c.codec, path, contextFor(kRate));
        feed(*writer, stereoTone(kRate, 1.05, 997, 3001, 0.5), kRate);
        const FileSizeLimit limit(fileSize(path));
        writer.reset();
    }

    QStringList arguments;
    for (const char* argument : c.arguments)
        arguments << QLatin1String(argument);
    arguments << path;
    const ToolResult check = runTool(QLatin1String(c.tool), arguments);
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

INSTANTIATE_TEST_SUITE_P(Codecs, WriterFailureTest,
    testing::Values(FailureCase{kCodecMp3, "full.mp3", "mpg123", {"--test"}},
        FailureCase{kCodecOgg, "full.ogg", "ogginfo", {}},
        FailureCase{kCodecFlac, "full.flac", "flac", {"--test", "--silent"}}));

} // namespace
