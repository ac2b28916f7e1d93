// The capture through what happens to it from outside, against real sound servers: a server that
// restarts, a program frozen for longer than the server holds, a recorded player moved to another
// output, and a microphone mixed in from the first take on.
#include "capture/pulsesource.h"

#include "capturetestsupport.h"
#include "soundserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <vector>

#include <unistd.h>

using namespace aurevant;

namespace {

using Kind = SoundServer::Kind;
constexpr int kRate = 48000;

bool writeRaw(const QString& path, const std::vector<std::int16_t>& samples)
{
    QFile file(path);
    const auto bytes = static_cast<qint64>(samples.size() * sizeof(std::int16_t));
    return file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(samples.data()), bytes) == bytes;
}

// The take's frames, stereo.
std::vector<std::int16_t> readTake(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file || info.channels != 2)
        return {};
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_short(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// A clock that can be heard, stereo: a 1 kHz sine whose amplitude grows by one per millisecond
// from 2000 on the left, so that a window's peak tells when it was played; on the right a steady
// sine of `marker`, or nothing.
std::vector<std::int16_t> makeAudibleClock(int seconds, std::int16_t marker = 0)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate) * seconds * 2);
    for (std::size_t f = 0; f < samples.size() / 2; ++f) {
        const double t = static_cast<double>(f) / kRate;
        const double sine = std::sin(2.0 * std::numbers::pi * 1000.0 * t);
        samples[2 * f] = static_cast<std::int16_t>(std::lround((2000.0 + t * 1000.0) * sine));
        samples[2 * f + 1] = static_cast<std::int16_t>(std::lround(marker * sine));
    }
    return samples;
}

// Peaks of consecutive 10 ms windows of one channel.
std::vector<int> windowPeaks(const std::vector<std::int16_t>& stereo, int channel)
{
    const std::size_t window = kRate / 100;
    std::vector<int> peaks;
    for (std::size_t start = 0; start + window <= stereo.size() / 2; start += window) {
        int peak = 0;
        for (std::size_t f = start; f < start + window; ++f)
            peak = std::max(peak, std::abs(static_cast<int>(stereo[2 * f + static_cast<std::size_t>(channel)])));
        peaks.push_back(peak);
    }
    return peaks;
}

// The windows of the audible clock from `from` on: the time each was played at, in milliseconds
// of the clock (-1 where the clock is not heard).
std::vector<long> clockTimes(const std::vector<int>& peaks)
{
    std::vector<long> times;
    for (const int peak : peaks)
        times.push_back(peak >= 1900 ? peak - 2000 : -1);
    return times;
}

class CaptureResilience : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), kRate, 2))
            << server.error().toStdString();
    }

    QString file(const char* name) const { return files.filePath(QLatin1String(name)); }

    SoundServer server{GetParam()};
    QTemporaryDir files;
};

std::string kindName(const testing::TestParamInfo<Kind>& info)
{
    return SoundServer::name(info.param);
}

// The server restarts during a take and a player starts on it at once: the take has what it
// plays from less than half a second into it.
TEST_P(CaptureResilience, ARestartedServerIsRecordedAgainAtOnce)
{
    Recorder recorder(server.address());
    ASSERT_TRUE(recorder.open());
    recorder.startOnceDelivering();
    const QString path = recorder.folder.filePath(QStringLiteral("take.wav"));
    ASSERT_TRUE(writeRaw(file("clock.raw"), makeAudibleClock(8)));
    server.kill();
    ASSERT_TRUE(pumpUntil([&] { return !recorder.source.isCaptureRunning(); }));
    // Away for some seconds, as while a restarted server loads its modules.
    pumpFor(6000);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), kRate, 2))
        << server.error().toStdString();
    ASSERT_TRUE(server.setDefaultSink(QStringLiteral("speakers"))) << server.error().toStdString();
    QElapsedTimer back;
    back.start();
    std::unique_ptr<QProcess> player = server.play(file("clock.raw"), QStringLiteral("speakers"), kRate, 2);
    ASSERT_TRUE(pumpUntil([&] { return recorder.source.isCaptureRunning(); })) << "the capture did not come back";
    std::cout << "capture running again " << back.elapsed() << " ms after the server had its output\n";
    ASSERT_TRUE(recorder.waitForAudio(2000));
    ASSERT_TRUE(recorder.stop());
    recorder.source.closeDevice();

    const std::vector<long> times = clockTimes(windowPeaks(readTake(path), 0));
    const auto first = std::find_if(times.begin(), times.end(), [](long t) { return t >= 0; });
    ASSERT_NE(first, times.end()) << "nothing of what the restarted server played is in the take";
    std::cout << "the take has the player from " << *first << " ms into it\n";
    EXPECT_LE(*first, 500);
}

// The longest run of windows in which the clock is not heard, between the first and the last in
// which it is, in milliseconds.
long longestSilenceMs(const std::vector<long>& times)
{
    const auto first = std::find_if(times.begin(), times.end(), [](long t) { return t >= 0; });
    const auto last = std::find_if(times.rbegin(), times.rend(), [](long t) { return t >= 0; }).base();
    long longest = 0;
    long run = 0;
    for (auto it = first; it < last; ++it) {
        run = *it < 0 ? run + 10 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The recorded player is moved to another output: the take goes on with it, with less than a
// block of silence where the move was.
TEST_P(CaptureResilience, AMovedPlayerIsFollowedWithoutAGap)
{
    ASSERT_TRUE(server.addSink(QStringLiteral("headphones"), QStringLiteral("Headphones"), kRate, 2))
        << server.error().toStdString();
    ASSERT_TRUE(writeRaw(file("clock.raw"), makeAudibleClock(10)));
    std::unique_ptr<QProcess> player =
        server.play(file("clock.raw"), QStringLiteral("speakers"), kRate, 2, QStringLiteral("Alpha"));
    Recorder recorder(server.address());
    SourceChoice choice;
    choice.kind = SourceChoice::Kind::Application;
    choice.application = QStringLiteral("Alpha");
    ASSERT_TRUE(recorder.source.open(choice, makePcmFormat(kRate, 2)));
    pumpFor(500);
    const QString path = recorder.startOnceDelivering();
    ASSERT_TRUE(recorder.waitForAudio(2000));
    ASSERT_TRUE(server.moveStreams(QStringLiteral("clock"), QStringLiteral("headphones")))
        << server.error().toStdString();
    ASSERT_TRUE(recorder.waitForAudio(2000));
    ASSERT_TRUE(recorder.stop());
    recorder.source.closeDevice();

    const std::vector<long> times = clockTimes(windowPeaks(readTake(path), 0));
    const long silenceMs = longestSilenceMs(times);
    std::cout << "silence where the player moved: " << silenceMs << " ms\n";
    ASSERT_GT(std::count_if(times.begin(), times.end(), [](long t) { return t >= 0; }), 300)
        << "the player is not in the take";
    EXPECT_LE(silenceMs, 100);
}

// The whole program is frozen (SIGSTOP, as when the computer stalls) for longer than the server
// holds the audio for it: the take keeps the length of its time, with silence where the server
// dropped the audio and what was played after it where it was played, and the loss is told.
TEST_P(CaptureResilience, AFreezeLongerThanTheServerHoldsKeepsTheTimelineAndIsTold)
{
    constexpr int kFreezeMs = 16000;
    ASSERT_TRUE(writeRaw(file("clock.raw"), makeAudibleClock(26)));
    Recorder recorder(server.address());
    ASSERT_TRUE(recorder.open());
    pumpUntil([&] { return recorder.blocks >= 3; });
    std::unique_ptr<QProcess> player = server.play(file("clock.raw"), QStringLiteral("speakers"), kRate, 2);
    pumpFor(300);
    QElapsedTimer take;
    take.start();
    const QString path = recorder.start();
    ASSERT_TRUE(recorder.waitForAudio(1500));
    ASSERT_TRUE(QProcess::startDetached(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("kill -STOP %1; sleep %2; kill -CONT %1").arg(getpid()).arg(kFreezeMs / 1000)}));
    pumpFor(kFreezeMs + 500);
    ASSERT_TRUE(recorder.waitForAudio(2000));
    ASSERT_TRUE(recorder.stop());
    const double takeSeconds = static_cast<double>(take.elapsed()) / 1000.0;
    recorder.source.closeDevice();

    const std::vector<std::int16_t> samples = readTake(path);
    const double fileSeconds = static_cast<double>(samples.size() / 2) / kRate;
    const std::vector<long> times = clockTimes(windowPeaks(samples, 0));
    // Where the clock lies against the file's time, before the freeze and at the end.
    const auto first = std::find_if(times.begin(), times.end(), [](long t) { return t >= 0; });
    ASSERT_NE(first, times.end()) << "the player is not in the take";
    const long offsetBefore = *first - 10 * (first - times.begin());
    const auto last = std::find_if(times.rbegin() + 10, times.rend(), [](long t) { return t >= 0; });
    const long offsetAfter = *last - 10 * (times.rend() - last - 1);
    const long silenceMs = longestSilenceMs(times);
    std::cout << "take " << takeSeconds << " s, file " << fileSeconds << " s; the clock moved by "
              << offsetAfter - offsetBefore << " ms; silence " << silenceMs << " ms\n";
    EXPECT_NEAR(fileSeconds, takeSeconds, 0.5) << "the take is not as long as its time";
    EXPECT_NEAR(static_cast<double>(offsetAfter - offsetBefore), 0.0, 150.0) << "the timeline moved";
    EXPECT_GT(silenceMs, 1000) << "no silence where the audio was dropped";
    ASSERT_EQ(recorder.messages.shown.size(), 1u) << "the loss was not told";
    EXPECT_EQ(recorder.messages.shown[0].caption, QStringLiteral("Audio was lost"));
    const QRegularExpressionMatch told =
        QRegularExpression(QStringLiteral("About ([0-9.]+) seconds")).match(recorder.messages.shown[0].text);
    ASSERT_TRUE(told.hasMatch()) << recorder.messages.shown[0].text.toStdString();
    EXPECT_NEAR(told.captured(1).toDouble() * 1000.0, static_cast<double>(silenceMs), 300.0);
}

INSTANTIATE_TEST_SUITE_P(Servers, CaptureResilience, testing::Values(Kind::PulseAudio, Kind::PipeWire), kindName);

} // namespace
