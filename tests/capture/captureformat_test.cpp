#include "capturetestsupport.h"
#include "soundserver.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace aurevant;

namespace {

using Kind = SoundServer::Kind;

// The sample formats pactl lists for `what` (sinks, source-outputs), in its order.
QStringList sampleFormats(const SoundServer& server, const QString& what)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        {QStringLiteral("--server=") + QString::fromStdString(server.address()), QStringLiteral("list"), what});
    if (!pactl.waitForFinished(10000))
        return {};
    QStringList formats;
    const QRegularExpression line(QStringLiteral("Sample Specification: (\\S+)"));
    for (auto match = line.globalMatch(QString::fromUtf8(pactl.readAllStandardOutput())); match.hasNext();)
        formats.push_back(match.next().captured(1));
    return formats;
}

class CaptureFormat : public testing::TestWithParam<Kind> { };

// An output recorded alone is asked for in its own format where that is 16 bits, so that neither
// the server nor the program converts it (the recording of it is compared sample for sample in
// CaptureOfSink); in float otherwise. PulseAudio's null sinks are 16-bit.
TEST_P(CaptureFormat, TakesTheOutputsOwnSixteenBits)
{
    SoundServer server(GetParam());
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2))
        << server.error().toStdString();
    Recorder recorder(server.address());
    ASSERT_TRUE(recorder.open());
    recorder.start();
    ASSERT_TRUE(recorder.waitForAudio(300));

    const QStringList sink = sampleFormats(server, QStringLiteral("sinks"));
    const QStringList capture = sampleFormats(server, QStringLiteral("source-outputs"));
    ASSERT_EQ(sink.size(), 1);
    ASSERT_EQ(capture.size(), 1) << "one capture stream, the silence stream plays";
    if (GetParam() == Kind::PulseAudio) {
        EXPECT_EQ(sink.front(), QStringLiteral("s16le"));
    }
    EXPECT_EQ(capture.front(),
        sink.front() == QStringLiteral("s16le") ? QStringLiteral("s16le") : QStringLiteral("float32le"));
    ASSERT_TRUE(recorder.stop());
    recorder.source.closeDevice();
}

INSTANTIATE_TEST_SUITE_P(Servers, CaptureFormat, testing::Values(Kind::PulseAudio, Kind::PipeWire),
    [](const testing::TestParamInfo<Kind>& kind) { return std::string(SoundServer::name(kind.param)); });

} // namespace
