// End to end against real sound servers: a private PulseAudio or PipeWire per test, null sinks,
// known signals played with pacat, recorded through PulseSource → RecordingController → WAV.
#include "capture/pulsesource.h"

#include "capture/pulsecapturethread.h"
#include "capture/silencerenderer.h"

#include "base/clock.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "capturetestsupport.h"
#include "soundserver.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace aurevant;

namespace {

using Kind = SoundServer::Kind;
const QString kCaption = QStringLiteral("Audio Device Error");

// A deterministic pseudo-random signal, different on every channel, never at full scale.
std::vector<std::int16_t> makeSignal(int frames, int channels, std::uint32_t seed = 12345)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * channels);
    std::uint32_t state = seed;
    for (auto& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<std::int16_t>(static_cast<int>(state >> 16) % 24001 - 12000);
    }
    return samples;
}

bool writeRaw(const QString& path, const std::vector<std::int16_t>& samples)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
        file.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<qint64>(samples.size() * sizeof(std::int16_t))) ==
        static_cast<qint64>(samples.size() * sizeof(std::int16_t));
}

struct WavContents {
    int rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;
};

WavContents readWav(const QString& path)
{
    WavContents contents;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return contents;
    contents.rate = info.samplerate;
    contents.channels = info.channels;
    contents.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(file, contents.samples.data(), info.frames);
    sf_close(file);
    return contents;
}

// Frame of `recorded` (stereo) where `expected` (stereo) begins; -1 when it is not there.
long findStart(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& expected)
{
    constexpr long kProbe = 64;
    const long recordedFrames = static_cast<long>(recorded.size() / 2);
    for (long start = 0; start + kProbe <= recordedFrames; ++start) {
        bool match = true;
        for (long i = 0; i < kProbe * 2 && match; ++i)
            match = std::abs(recorded[start * 2 + i] - expected[i]) <= 1;
        if (match)
            return start;
    }
    return -1;
}

// Frames from `start` on that differ from `expected` by more than 1 LSB, over `frames` frames.
long countMismatches(const std::vector<std::int16_t>& recorded, long start, const std::vector<std::int16_t>& expected,
    long frames, long* first)
{
    long mismatches = 0;
    *first = -1;
    for (long i = 0; i < frames * 2; ++i) {
        if (std::abs(recorded[start * 2 + i] - expected[i]) > 1) {
            if (*first < 0)
                *first = i / 2;
            ++mismatches;
        }
    }
    return mismatches;
}

// Whether every difference lies in one stretch of at most `frames` frames of digital silence in
// the recording: under load PipeWire 0.3 now and then plays one quantum of silence in place of
// what a starved player sent, and the monitor passes on exactly that.
bool differsOnlyByOneSilentQuantum(const std::vector<std::int16_t>& recorded, long start,
    const std::vector<std::int16_t>& expected, long frames, long quantumFrames)
{
    long first = -1;
    long last = -1;
    for (long i = 0; i < frames * 2; ++i) {
        if (std::abs(recorded[start * 2 + i] - expected[i]) <= 1)
            continue;
        if (recorded[start * 2 + i] != 0)
            return false;
        first = first < 0 ? i / 2 : first;
        last = i / 2;
    }
    return last - first < quantumFrames;
}

// What reaches the left and right channels of the file when `played` goes through the sink.
std::vector<std::int16_t> expectedStereo(const std::vector<std::int16_t>& played, int channels, float gain)
{
    const std::size_t frames = played.size() / channels;
    std::vector<std::int16_t> stereo(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const int left = played[f * channels];
        const int right = played[f * channels + (channels > 1 ? 1 : 0)];
        stereo[2 * f] = static_cast<std::int16_t>(std::clamp<long>(std::lround(left * gain), -32768, 32767));
        stereo[2 * f + 1] = static_cast<std::int16_t>(std::clamp<long>(std::lround(right * gain), -32768, 32767));
    }
    return stereo;
}

// Leaves the recorded file and the expected samples in the temporary folder for a look.
void keepForInspection(const QString& recorded, const std::vector<std::int16_t>& expected, const std::string& name)
{
    const QString base = QDir::tempPath() + QStringLiteral("/aurevant-capture-") + QString::fromStdString(name);
    QFile::remove(base + QStringLiteral(".actual.wav"));
    QFile::copy(recorded, base + QStringLiteral(".actual.wav"));
    writeRaw(base + QStringLiteral(".expected.raw"), expected);
    ADD_FAILURE() << "recorded and expected left as " << base.toStdString() << ".*";
}

struct SinkCase {
    const char* name;
    Kind kind;
    int rate;
    int channels;
    int level;
    // Blocks switch between the relaxed and the usual size, one of each in turn.
    bool switchesCadence = false;
};

void PrintTo(const SinkCase& c, std::ostream* out)
{
    *out << SoundServer::name(c.kind) << c.name;
}

std::string caseName(const testing::TestParamInfo<SinkCase>& info)
{
    return std::string(SoundServer::name(info.param.kind)) + info.param.name;
}

class CaptureOfSink : public testing::TestWithParam<SinkCase> { };

// The played signal lands in the file contiguously, sample for sample, at the level's gain.
TEST_P(CaptureOfSink, RecordsWhatThePlaysExactly)
{
    const SinkCase& c = GetParam();
    SoundServer server(c.kind);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), c.rate, c.channels))
        << server.error().toStdString();

    Recorder recorder(server.address());
    ASSERT_TRUE(recorder.messages.shown.empty()) << recorder.messages.shown.front().text.toStdString();
    ASSERT_EQ(recorder.source.sampleRate(), c.rate);
    recorder.source.setLevel(c.level);
    ASSERT_TRUE(recorder.open());
    const QString path = recorder.start();
    ASSERT_TRUE(recorder.controller.writing());
    if (c.switchesCadence)
        recorder.beforeBlock = [&recorder, relaxed = false]() mutable {
            relaxed = !relaxed;
            recorder.source.setRelaxed(relaxed);
        };

    // A server may cut the first milliseconds of a stream that joins a running sink; the compared
    // signal follows a lead-in of other noise.
    constexpr int kSeconds = 1;
    const std::vector<std::int16_t> played = makeSignal(c.rate * kSeconds, c.channels);
    std::vector<std::int16_t> stream = makeSignal(c.rate / 4, c.channels, 999);
    stream.insert(stream.end(), played.begin(), played.end());
    // PipeWire's pulse server garbles the last second of a stream while it drains; noise follows.
    if (c.kind == Kind::PipeWire) {
        const std::vector<std::int16_t> leadOut = makeSignal(c.rate * 3 / 2, c.channels, 555);
        stream.insert(stream.end(), leadOut.begin(), leadOut.end());
    }
    const QString raw = recorder.folder.filePath(QStringLiteral("signal.raw"));
    ASSERT_TRUE(writeRaw(raw, stream));
    // An idle null sink renders two seconds ahead; the first blocks come once it runs at our pace.
    ASSERT_TRUE(pumpUntil([&] { return recorder.blocks >= 3; }));
    std::unique_ptr<QProcess> player = server.play(raw, QStringLiteral("speakers"), c.rate, c.channels);
    ASSERT_TRUE(pumpUntil([&] { return player->state() == QProcess::NotRunning; }));
    ASSERT_EQ(player->exitCode(), 0) << player->readAll().toStdString();
    ASSERT_TRUE(recorder.waitForAudio(500));
    ASSERT_TRUE(recorder.stop());
    recorder.source.closeDevice();
    EXPECT_TRUE(recorder.messages.shown.empty());
    // Stereo 16-bit: a tenth of a second is rate × 4 / 10 bytes, half a second five times that.
    const int tenth = c.rate * 4 / 10;
    if (c.switchesCadence)
        EXPECT_GE(recorder.largestBlock, 5 * tenth) << "relaxed blocks are half a second";
    else
        EXPECT_LE(recorder.typicalBlock(), tenth * 51 / 50) << "usual blocks are a tenth of a second";

    const WavContents wav = readWav(path);
    ASSERT_EQ(wav.rate, c.rate);
    ASSERT_EQ(wav.channels, 2);
    const long frames = static_cast<long>(played.size()) / c.channels;
    ASSERT_GE(static_cast<long>(wav.samples.size() / 2), frames);
    if (c.level == 0) {
        EXPECT_TRUE(std::all_of(wav.samples.begin(), wav.samples.end(), [](std::int16_t s) { return s == 0; }));
        return;
    }
    const std::vector<std::int16_t> expected = expectedStereo(played, c.channels, c.level / 50.0f);
    const long start = findStart(wav.samples, expected);
    if (start < 0)
        keepForInspection(path, expected, caseName(testing::TestParamInfo<SinkCase>(c, 0)));
    ASSERT_GE(start, 0) << "the signal's beginning is not in the file";
    ASSERT_LE(start + frames, static_cast<long>(wav.samples.size() / 2)) << "the file ends inside the signal";
    long first = -1;
    long mismatches = countMismatches(wav.samples, start, expected, frames, &first);
    constexpr long kPipeWireQuantumFrames = 1024;
    if (mismatches > 0 && c.kind == Kind::PipeWire &&
        differsOnlyByOneSilentQuantum(wav.samples, start, expected, frames, kPipeWireQuantumFrames))
        mismatches = 0;
    EXPECT_EQ(mismatches, 0) << "first differing frame " << first;
    if (mismatches > 0)
        keepForInspection(path, expected, caseName(testing::TestParamInfo<SinkCase>(c, 0)));
}

INSTANTIATE_TEST_SUITE_P(Sinks, CaptureOfSink,
    testing::Values(SinkCase{"Stereo48000", Kind::PulseAudio, 48000, 2, 50},
        SinkCase{"Stereo44100", Kind::PulseAudio, 44100, 2, 50}, SinkCase{"LevelZero", Kind::PulseAudio, 48000, 2, 0},
        SinkCase{"LevelHundred", Kind::PulseAudio, 48000, 2, 100}, SinkCase{"Mono", Kind::PulseAudio, 48000, 1, 50},
        SinkCase{"SixChannels", Kind::PulseAudio, 48000, 6, 50},
        SinkCase{"SwitchingCadence", Kind::PulseAudio, 48000, 2, 50, true},
        SinkCase{"Stereo48000", Kind::PipeWire, 48000, 2, 50}, SinkCase{"Stereo44100", Kind::PipeWire, 44100, 2, 50},
        SinkCase{"LevelZero", Kind::PipeWire, 48000, 2, 0}, SinkCase{"LevelHundred", Kind::PipeWire, 48000, 2, 100},
        SinkCase{"Mono", Kind::PipeWire, 48000, 1, 50}, SinkCase{"SixChannels", Kind::PipeWire, 48000, 6, 50}),
    caseName);

struct StallCase {
    const char* name;
    int ringMs;
    int stallMs;
    bool losesAudio;
};

void PrintTo(const StallCase& c, std::ostream* out)
{
    *out << c.name;
}

class CaptureStall : public testing::TestWithParam<StallCase> { };

// The reader of the ring, the recorder's thread, stalls (a slow disk) while a signal plays. A stall the
// ring holds costs not a sample; a longer one is told once, with about how much, and the file
// holds silence in place of what was lost, so that the rest stays where it was played.
TEST_P(CaptureStall, LosesNothingTheRingHoldsAndKeepsTheTimelineWhenItCannot)
{
    const StallCase& c = GetParam();
    constexpr int kRate = 48000;
    SoundServer server(Kind::PulseAudio);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), kRate, 2));
    Recorder recorder(server.address());
    recorder.source.setRingMilliseconds(c.ringMs);
    ASSERT_TRUE(recorder.open());
    const QString path = recorder.start();
    ASSERT_TRUE(pumpUntil([&] { return recorder.blocks >= 3; }));

    const std::vector<std::int16_t> played = makeSignal(kRate * 10, 2);
    std::vector<std::int16_t> stream = makeSignal(kRate / 4, 2, 999);
    stream.insert(stream.end(), played.begin(), played.end());
    const std::vector<std::int16_t> leadOut = makeSignal(kRate / 2, 2, 555);
    stream.insert(stream.end(), leadOut.begin(), leadOut.end());
    const QString raw = recorder.folder.filePath(QStringLiteral("signal.raw"));
    ASSERT_TRUE(writeRaw(raw, stream));
    const int stallAt = recorder.blocks + 10; // about a second into the signal
    recorder.beforeBlock = [&] {
        if (recorder.blocks == stallAt)
            recorder.stallNextWriteMs = c.stallMs;
    };
    std::unique_ptr<QProcess> player = server.play(raw, QStringLiteral("speakers"), kRate, 2);
    ASSERT_TRUE(pumpUntil([&] { return player->state() == QProcess::NotRunning; }, c.stallMs + kHangGuardMs));
    ASSERT_TRUE(recorder.waitForAudio(1000));
    ASSERT_TRUE(recorder.stop());
    recorder.source.closeDevice();
    pumpFor(100);

    const WavContents wav = readWav(path);
    const std::vector<std::int16_t> expected = expectedStereo(played, 2, 1.0f);
    const long start = findStart(wav.samples, expected);
    ASSERT_GE(start, 0) << "the signal's beginning is not in the file";
    const long frames = static_cast<long>(played.size() / 2);
    if (!c.losesAudio) {
        EXPECT_TRUE(recorder.messages.shown.empty()) << recorder.messages.shown.front().text.toStdString();
        ASSERT_LE(start + frames, static_cast<long>(wav.samples.size() / 2)) << "the file ends inside the signal";
        long first = -1;
        EXPECT_EQ(countMismatches(wav.samples, start, expected, frames, &first), 0)
            << "first differing frame " << first;
        return;
    }

    // The signal's last second is in the file where it was played, and silence stands in for
    // what was lost.
    const std::vector<std::int16_t> lastSecond(expected.end() - 2 * kRate, expected.end());
    const long lastSecondAt = findStart(wav.samples, lastSecond);
    ASSERT_GT(lastSecondAt, start) << "the end of the signal is not in the file";
    EXPECT_EQ(lastSecondAt - start, frames - kRate) << "the timeline moved";
    long silentFrames = 0;
    for (long frame = start; frame < lastSecondAt; ++frame)
        silentFrames += wav.samples[frame * 2] == 0 && wav.samples[frame * 2 + 1] == 0;
    const double missingSeconds = static_cast<double>(silentFrames) / kRate;
    EXPECT_GT(missingSeconds, 0.5);
    ASSERT_EQ(recorder.messages.shown.size(), 1u);
    EXPECT_EQ(recorder.messages.shown[0].caption, QStringLiteral("Audio was lost"));
    const QString& text = recorder.messages.shown[0].text;
    const QRegularExpressionMatch told = QRegularExpression(QStringLiteral("About ([0-9.]+) seconds")).match(text);
    ASSERT_TRUE(told.hasMatch()) << text.toStdString();
    EXPECT_NEAR(told.captured(1).toDouble(), missingSeconds, 0.3) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Stalls, CaptureStall,
    testing::Values(StallCase{"WithinTheRing", PulseSource::kRingSeconds * 1000, 30000, false},
        StallCase{"BeyondTheRing", 1000, 6000, true}),
    [](const testing::TestParamInfo<StallCase>& testCase) { return std::string(testCase.param.name); });

class CaptureServer : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()) << server.error().toStdString(); }
    SoundServer server{GetParam()};
};

std::string kindName(const testing::TestParamInfo<Kind>& info)
{
    return SoundServer::name(info.param);
}

// The default sink's adapter comes first, with the sink's mix format; its rate is the recording rate.
TEST_P(CaptureServer, ListsEndpointsWithTheDefaultFirst)
{
    ASSERT_TRUE(server.addSink(QStringLiteral("alpha"), QStringLiteral("Alpha"), 48000, 2))
        << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), 44100, 6));
    // Another output of the same name is another device, not an endpoint of the first.
    ASSERT_TRUE(server.addSink(QStringLiteral("alpha2"), QStringLiteral("Alpha"), 48000, 2));
    ASSERT_TRUE(server.setDefaultSink(QStringLiteral("speakers")));

    RecordedMessages messages;
    PulseSource source(messages, server.address());
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(source.devices().size(), 3u);
    EXPECT_EQ(source.defaultAdapter(), 0);
    EXPECT_EQ(source.defaultEndpoint(), 0);
    EXPECT_EQ(source.sampleRate(), 44100);

    const PulseDevice& first = source.devices()[0];
    EXPECT_EQ(first.name, QStringLiteral("Speakers"));
    EXPECT_EQ(first.id, QStringLiteral("speakers"));
    ASSERT_EQ(first.endpoints.size(), 1u);
    const PulseDevice& speakers = first.endpoints[0];
    EXPECT_EQ(speakers.name, QStringLiteral("Speakers"));
    EXPECT_EQ(speakers.id, QStringLiteral("speakers"));
    EXPECT_EQ(speakers.flow, PulseDevice::Playback);
    EXPECT_EQ(speakers.state, PulseDevice::Active);
    EXPECT_EQ(speakers.rate, 44100);
    EXPECT_EQ(speakers.channels, 6);
    EXPECT_GE(speakers.bits, 16);

    const PulseDevice& second = source.devices()[1];
    EXPECT_EQ(second.name, QStringLiteral("Alpha"));
    ASSERT_EQ(second.endpoints.size(), 1u);
    EXPECT_EQ(second.endpoints[0].rate, 48000);
    EXPECT_EQ(second.endpoints[0].channels, 2);
    const PulseDevice& third = source.devices()[2];
    EXPECT_EQ(third.name, QStringLiteral("Alpha"));
    ASSERT_EQ(third.endpoints.size(), 1u);
    EXPECT_EQ(third.endpoints[0].id, QStringLiteral("alpha2"));
    EXPECT_TRUE(source.isSourceActive());
}

// A server without any sink: reported once, the usual rate kept, nothing opened. (PipeWire's pulse
// server reports a dummy sink when it has none, so only PulseAudio can show this.)
TEST(CaptureServerWithoutSinks, ReportsNoDefaultDevice)
{
    SoundServer server(Kind::PulseAudio);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    RecordedMessages messages;
    PulseSource source(messages, server.address());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].caption, kCaption);
    EXPECT_EQ(
        messages.shown[0].text, QStringLiteral("Could not detect default playback device. Error code: 0x00000005"));
    EXPECT_EQ(source.sampleRate(), 44100);
    EXPECT_FALSE(source.selectDevice(0, 0, makePcmFormat(44100, 2)));
    EXPECT_FALSE(source.isCaptureRunning());
}

// Nothing plays: silent blocks of just over a tenth of a second keep coming.
TEST_P(CaptureServer, SilenceStillDeliversBlocks)
{
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2));
    RecordedMessages messages;
    PulseSource source(messages, server.address());
    std::vector<int> sizes;
    bool silent = true;
    const WaveFormat format = makePcmFormat(48000, 2);
    RingDrain drain(source, format, [&](const void* data, int size) {
        sizes.push_back(size);
        const auto* samples = static_cast<const std::int16_t*>(data);
        silent = silent && std::all_of(samples, samples + size / 2, [](std::int16_t s) { return s == 0; });
    });
    ASSERT_TRUE(source.selectDevice(0, 0, format));
    EXPECT_TRUE(source.isCaptureRunning());
    ASSERT_TRUE(pumpUntil([&] { return sizes.size() >= 15; }));
    if (GetParam() == Kind::PulseAudio) {
        // Our silence stream plays into the sink, so the sink runs; a capture of its monitor
        // alone would leave it idle. (PipeWire's pulse server reports a captured sink as running.)
        EXPECT_EQ(server.sinkState(QStringLiteral("speakers")), QStringLiteral("RUNNING"));
    }
    source.closeDevice();
    EXPECT_FALSE(source.isCaptureRunning());
    EXPECT_TRUE(silent);
    EXPECT_TRUE(messages.shown.empty());
    for (const int size : sizes) {
        EXPECT_GT(size, 48000 / 10 * 4);
        EXPECT_LT(size, 48000 / 5 * 4);
        EXPECT_EQ(size % 4, 0);
    }
}

// Idle, the source holds no stream, so the output can suspend; it opens again at once when needed.
TEST_P(CaptureServer, AnIdleSourceHoldsNoStreamAndTheOutputSuspends)
{
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2));
    if (GetParam() == Kind::PulseAudio) {
        ASSERT_TRUE(server.loadModule({QStringLiteral("module-suspend-on-idle"), QStringLiteral("timeout=1")}));
    }
    RecordedMessages messages;
    PulseSource source(messages, server.address());
    int blocks = 0;
    const WaveFormat format = makePcmFormat(48000, 2);
    RingDrain drain(source, format, [&](const void*, int) { ++blocks; });
    ASSERT_TRUE(source.selectDevice(0, 0, format));
    ASSERT_TRUE(pumpUntil([&] { return blocks >= 3; }));
    EXPECT_EQ(server.streamCount(), 2) << "the capture and its silence";

    source.setIdle(true);
    EXPECT_FALSE(source.isCaptureRunning());
    EXPECT_EQ(server.streamCount(), 0);
    // PipeWire suspends after its session manager's own delay, longer than a test should wait.
    if (GetParam() == Kind::PulseAudio) {
        EXPECT_TRUE(pumpUntil(
            [&] { return server.sinkState(QStringLiteral("speakers")) == QStringLiteral("SUSPENDED"); }, 10000));
    }

    source.setIdle(false);
    EXPECT_TRUE(source.isCaptureRunning()) << "open again before it returns";
    const int before = blocks;
    EXPECT_TRUE(pumpUntil([&] { return blocks >= before + 3; }));
    source.closeDevice();
    EXPECT_TRUE(messages.shown.empty());
}

// Peaks of consecutive 10 ms windows of the left channel.
std::vector<int> windowPeaks(const std::vector<std::int16_t>& stereo, int rate)
{
    const std::size_t window = static_cast<std::size_t>(rate) / 100;
    std::vector<int> peaks;
    for (std::size_t start = 0; start + window <= stereo.size() / 2; start += window) {
        int peak = 0;
        for (std::size_t f = start; f < start + window; ++f)
            peak = std::max(peak, std::abs(static_cast<int>(stereo[2 * f])));
        peaks.push_back(peak);
    }
    return peaks;
}

// A square tone of `amplitude` for `seconds`, the same on every channel.
std::vector<std::int16_t> makeTone(int rate, int channels, int seconds, std::int16_t amplitude)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate) * seconds * channels);
    for (std::size_t f = 0; f < samples.size() / channels; ++f)
        for (int c = 0; c < channels; ++c)
            samples[f * channels + c] = (f / 50) % 2 ? amplitude : static_cast<std::int16_t>(-amplitude);
    return samples;
}

// A clock that can be heard: a 1 kHz sine on the left whose amplitude grows by one per
// millisecond from 2000, so a window's peak tells when it was played, and on the right a steady
// `marker` that tells which output played it.
std::vector<std::int16_t> makeAudibleClock(int rate, int seconds, std::int16_t marker)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate) * seconds * 2);
    for (std::size_t f = 0; f < samples.size() / 2; ++f) {
        const double t = static_cast<double>(f) / rate;
        const double sine = std::sin(2.0 * M_PI * 1000.0 * t);
        samples[2 * f] = static_cast<std::int16_t>(std::lround((2000.0 + t * 1000.0) * sine));
        samples[2 * f + 1] = static_cast<std::int16_t>(std::lround(marker * sine));
    }
    return samples;
}

// The user switches the default output while recording, and back: what each output plays
// follows in the same file, and at each switch less than a quarter of a second is lost, also when
// the new output runs at another rate. Both outputs play the same audible clock, so the file's
// clock may jump forward at a switch by no more than what was lost.
TEST_P(CaptureServer, NewDefaultOutputIsRecordedIntoTheSameFile)
{
    // PipeWire 0.3's pulse server stalls a 44.1 kHz player for seconds now and then, which the
    // audible clock cannot tell from a loss; there both outputs run at the graph's rate.
    const int secondRate = GetParam() == Kind::PipeWire ? 48000 : 44100;
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2))
        << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("headphones"), QStringLiteral("Headphones"), secondRate, 2))
        << server.error().toStdString();
    Recorder recorder(server.address());
    ASSERT_TRUE(recorder.open());
    const QString path = recorder.start();

    const QString first = recorder.folder.filePath(QStringLiteral("first.raw"));
    const QString second = recorder.folder.filePath(QStringLiteral("second.raw"));
    ASSERT_TRUE(writeRaw(first, makeAudibleClock(48000, 12, 3000)));
    ASSERT_TRUE(writeRaw(second, makeAudibleClock(secondRate, 12, 9000)));
    std::unique_ptr<QProcess> speakers = server.play(first, QStringLiteral("speakers"), 48000, 2);
    std::unique_ptr<QProcess> headphones = server.play(second, QStringLiteral("headphones"), secondRate, 2);
    for (const QString& sink : {QStringLiteral("headphones"), QStringLiteral("speakers")}) {
        const int blocks = recorder.blocks;
        ASSERT_TRUE(pumpUntil([&] { return recorder.blocks >= blocks + 20; }));
        ASSERT_TRUE(server.setDefaultSink(sink)) << server.error().toStdString();
        // Each player stays on its output, so that a switch changes only what is recorded. PipeWire's
        // session manager moves the streams a moment after the switch: they are moved back twice.
        for (int round = 0; round < 2; ++round) {
            if (round > 0)
                pumpFor(400);
            ASSERT_TRUE(server.moveStreams(QStringLiteral("first"), QStringLiteral("speakers")));
            ASSERT_TRUE(server.moveStreams(QStringLiteral("second"), QStringLiteral("headphones")));
        }
    }
    const int blocksAtLastSwitch = recorder.blocks;
    ASSERT_TRUE(pumpUntil([&] { return recorder.blocks >= blocksAtLastSwitch + 20; }));
    ASSERT_TRUE(recorder.stop());
    recorder.source.closeDevice();

    const WavContents wav = readWav(path);
    ASSERT_EQ(wav.rate, 48000);
    std::vector<std::int16_t> left(wav.samples.size()), right(wav.samples.size());
    for (std::size_t f = 0; f < wav.samples.size() / 2; ++f) {
        left[2 * f] = left[2 * f + 1] = wav.samples[2 * f];
        right[2 * f] = right[2 * f + 1] = wav.samples[2 * f + 1];
    }
    const std::vector<int> clock = windowPeaks(left, wav.rate);
    const std::vector<int> markers = windowPeaks(right, wav.rate);
    // Which output each stretch came from, and how far the clock jumps at each switch, between
    // windows of one output or the other; a window with both (a switch inside it, or a player on
    // its way back to its output) has a marker of neither and is passed over. The two players
    // began a little apart, which adds to one switch's jump what it takes from the other's, so
    // the loss per switch is the mean of the two.
    std::string outputs;
    std::vector<std::pair<long, long>> switches;
    long previous = -1;
    for (long w = 0; w + 1 < static_cast<long>(clock.size()); ++w) {
        const bool fromSpeakers = markers[w] > 2500 && markers[w] < 3500;
        const bool fromPhones = markers[w] > 7000 && markers[w] < 9500;
        if (!fromSpeakers && !fromPhones)
            continue;
        const char output = fromSpeakers ? 'S' : 'H';
        if (outputs.empty() || outputs.back() != output) {
            outputs += output;
            if (previous >= 0)
                switches.push_back({previous, w});
        }
        previous = w;
    }
    // From the old output's last window to a tenth of a second into the new one.
    std::vector<long> jumpsMs;
    for (const auto& [before, after] : switches) {
        const long later = std::min<long>(after + 10, static_cast<long>(clock.size()) - 2);
        jumpsMs.push_back(clock[later] - clock[before] - 10 * (later - before));
    }
    ASSERT_EQ(outputs, "SHS") << "the outputs are not followed in turn";
    const long lossPerSwitchMs = (jumpsMs[0] + jumpsMs[1]) / 2;
    std::cout << "clock jumps " << jumpsMs[0] << " and " << jumpsMs[1] << " ms: " << lossPerSwitchMs
              << " ms lost per switch\n";
    EXPECT_LE(lossPerSwitchMs, 250) << "too much lost at a switch";
}

// The server dies while a file is written: the capture ends, Stop would close the file at once,
// and the one message comes only once the server has stayed away for the patience.
TEST_P(CaptureServer, ServerDeathKeepsTheFileAndIsToldOnceAfterThePatience)
{
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2));
    Recorder recorder(server.address());
    recorder.source.setServerPatience(1500);
    ASSERT_TRUE(recorder.open());
    const QString path = recorder.start();

    const std::vector<std::int16_t> played = makeSignal(48000 * 4, 2, 777);
    std::vector<std::int16_t> stream = makeSignal(48000 / 4, 2, 999);
    stream.insert(stream.end(), played.begin(), played.end());
    const QString raw = recorder.folder.filePath(QStringLiteral("signal.raw"));
    ASSERT_TRUE(writeRaw(raw, stream));
    ASSERT_TRUE(pumpUntil([&] { return recorder.blocks >= 3; }));
    std::unique_ptr<QProcess> player = server.play(raw, QStringLiteral("speakers"), 48000, 2);
    // The lead-in and then more than half a second of the signal.
    ASSERT_TRUE(pumpUntil([&] { return recorder.loudBlocks >= 12; }));
    server.kill();
    ASSERT_TRUE(pumpUntil([&] { return !recorder.source.isCaptureRunning(); }));
    pumpFor(500);
    EXPECT_TRUE(recorder.source.reconnecting());
    EXPECT_TRUE(recorder.messages.shown.empty()) << "told before the patience ended";
    EXPECT_TRUE(recorder.controller.writing()) << "the file stays open while the server is away";
    pumpUntil([&] { return !recorder.messages.shown.empty(); });
    pumpFor(2500);
    ASSERT_EQ(recorder.messages.shown.size(), 1u);
    EXPECT_EQ(recorder.messages.shown[0].caption, kCaption);
    EXPECT_EQ(recorder.messages.shown[0].icon, UserMessages::Icon::Error);
    EXPECT_TRUE(recorder.messages.shown[0].text.contains(QStringLiteral("[Speakers]")))
        << recorder.messages.shown[0].text.toStdString();

    recorder.controller.stop();
    recorder.controller.waitForRecorder();
    ASSERT_EQ(recorder.view.finished.size(), 1) << "Stop did not close the file at once";
    recorder.source.closeDevice();

    const WavContents wav = readWav(path);
    ASSERT_EQ(wav.channels, 2);
    const long start = findStart(wav.samples, played);
    ASSERT_GE(start, 0);
    const long captured = static_cast<long>(wav.samples.size() / 2) - start;
    EXPECT_GT(captured, 48000 / 2);
    long first = -1;
    EXPECT_EQ(countMismatches(wav.samples, start, played, std::min<long>(captured, 48000 * 4), &first), 0)
        << "first differing frame " << first;
}

// A sound server restart while recording: the recording goes on in the same file when the
// server is back, the time it was away is silence, and the message about its loss, told after
// the patience, goes away by itself.
TEST_P(CaptureServer, RestartedServerIsRecordedIntoTheSameFile)
{
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2));
    Recorder recorder(server.address());
    recorder.source.setServerPatience(300);
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(pumpUntil([&] { return recorder.blocks >= 2; }));
    QElapsedTimer wallTime;
    wallTime.start();
    const QString path = recorder.start();
    const QString before = recorder.folder.filePath(QStringLiteral("before.raw"));
    const QString after = recorder.folder.filePath(QStringLiteral("after.raw"));
    ASSERT_TRUE(writeRaw(before, makeTone(48000, 2, 8, 6000)));
    ASSERT_TRUE(writeRaw(after, makeTone(48000, 2, 8, 12000)));
    std::unique_ptr<QProcess> player = server.play(before, QStringLiteral("speakers"), 48000, 2);
    ASSERT_TRUE(pumpUntil([&] { return recorder.blocks >= 15; }));

    server.kill();
    ASSERT_TRUE(pumpUntil([&] { return !recorder.source.isCaptureRunning(); }));
    pumpFor(700);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2))
        << server.error().toStdString();
    ASSERT_TRUE(server.setDefaultSink(QStringLiteral("speakers"))) << server.error().toStdString();
    player = server.play(after, QStringLiteral("speakers"), 48000, 2);
    ASSERT_TRUE(pumpUntil([&] { return recorder.source.isCaptureRunning(); })) << "the capture did not come back";
    const int blocksBack = recorder.blocks;
    ASSERT_TRUE(pumpUntil([&] { return recorder.blocks >= blocksBack + 15; }));
    const double wallSeconds = static_cast<double>(wallTime.elapsed()) / 1000.0;
    ASSERT_TRUE(recorder.stop());
    recorder.source.closeDevice();
    ASSERT_EQ(recorder.messages.shown.size(), 1u);
    EXPECT_EQ(recorder.messages.shown[0].caption, kCaption);
    EXPECT_EQ(recorder.messages.withdrawn.size(), 1) << "the message about the loss stayed";
    EXPECT_EQ(recorder.view.finished.size(), 1);

    // The time the server was away is in the file as silence: the file is as long as the take.
    const WavContents wav = readWav(path);
    EXPECT_NEAR(static_cast<double>(wav.samples.size() / 2) / 48000.0, wallSeconds, 0.5);
    long longestSilence = 0;
    for (long frame = 0, run = 0; frame < static_cast<long>(wav.samples.size() / 2); ++frame) {
        run = wav.samples[frame * 2] == 0 && wav.samples[frame * 2 + 1] == 0 ? run + 1 : 0;
        longestSilence = std::max(longestSilence, run);
    }
    EXPECT_GT(longestSilence, 48000 * 6 / 10) << "the outage is not in the file as silence";
    const std::vector<int> peaks = windowPeaks(wav.samples, 48000);
    EXPECT_TRUE(std::any_of(peaks.begin(), peaks.end(), [](int p) { return p > 5000 && p < 7000; }))
        << "the audio before the restart is not in the file";
    EXPECT_TRUE(std::any_of(peaks.begin(), peaks.end(), [](int p) { return p > 11000; }))
        << "the audio after the restart is not in the file";
}

struct CloseCase {
    const char* name;
    bool fromInsideTheTarget;
};

void PrintTo(const CloseCase& c, std::ostream* out)
{
    *out << c.name;
}

class CloseWhileAudioWaits : public testing::TestWithParam<CloseCase> { };

// Closing while captured audio waits to be read completes at once, also from inside the reader's
// hand-over; what was captured before the close stays in the ring for the reader, nothing after it.
TEST_P(CloseWhileAudioWaits, Completes)
{
    SoundServer server(Kind::PulseAudio);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2));
    RecordedMessages messages;
    PulseSource source(messages, server.address());
    int calls = 0;
    const WaveFormat format = makePcmFormat(48000, 2);
    RingDrain drain(source, format, [&](const void*, int) {
        ++calls;
        // As a message box's event loop would let the window close inside a hand-over.
        if (GetParam().fromInsideTheTarget)
            source.closeDevice();
    });
    ASSERT_TRUE(source.selectDevice(0, 0, format));
    ASSERT_TRUE(pumpUntil([&] { return calls == 1; }));
    if (!GetParam().fromInsideTheTarget) {
        // Not serving events: the capture goes on writing into the ring.
        const std::size_t fourBatches = std::size_t{48000} * 4 * 4 / 10;
        const QDeadlineTimer deadline(kHangGuardMs);
        while (source.ring()->readable() < fourBatches && !deadline.hasExpired())
            QThread::msleep(10);
        source.closeDevice();
        drain.read();
        EXPECT_GE(calls, 4) << "what was captured before the close was not kept for the reader";
    }
    EXPECT_FALSE(source.isCaptureRunning());
    const int callsAtClose = calls;
    pumpFor(300);
    EXPECT_EQ(calls, callsAtClose);
    EXPECT_TRUE(messages.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseWhileAudioWaits,
    testing::Values(CloseCase{"FromOutside", false}, CloseCase{"FromInsideTheTarget", true}),
    [](const testing::TestParamInfo<CloseCase>& testCase) { return std::string(testCase.param.name); });

INSTANTIATE_TEST_SUITE_P(Servers, CaptureServer, testing::Values(Kind::PulseAudio, Kind::PipeWire), kindName);

// Started before its server (as at login), the source waits for it without a word, says so once
// when the wait is long, and records into the take started meanwhile as soon as the server runs.
TEST(CaptureBeforeServer, WaitsForTheServerAndRecordsOnceItRuns)
{
    SoundServer server(Kind::PulseAudio);
    Recorder recorder(server.address());
    EXPECT_TRUE(recorder.messages.shown.empty());
    EXPECT_TRUE(recorder.source.devices().empty());
    EXPECT_EQ(recorder.source.sampleRate(), 44100);
    recorder.source.setServerPatience(800);
    recorder.source.awaitServer(recorder.controller.recordingFormat());
    EXPECT_TRUE(recorder.source.waitingForServer());
    const QString path = recorder.start();
    EXPECT_TRUE(recorder.controller.writing()) << "a start while waiting is taken";
    ASSERT_TRUE(pumpUntil([&] { return !recorder.messages.shown.empty(); })) << "the long wait was not told";
    pumpFor(700); // and told once
    ASSERT_EQ(recorder.messages.shown.size(), 1u);
    EXPECT_EQ(recorder.messages.shown[0].caption, kCaption);

    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), 48000, 2));
    const QString raw = recorder.folder.filePath(QStringLiteral("signal.raw"));
    ASSERT_TRUE(writeRaw(raw, makeSignal(48000 * 8, 2, 777)));
    std::unique_ptr<QProcess> player = server.play(raw, QStringLiteral("speakers"), 48000, 2);
    ASSERT_TRUE(pumpUntil([&] { return recorder.loudBlocks >= 5; })) << "nothing came once the server ran";
    EXPECT_FALSE(recorder.source.waitingForServer());
    EXPECT_FALSE(recorder.messages.withdrawn.isEmpty()) << "the message about the wait stays";
    ASSERT_TRUE(recorder.stop());
    recorder.source.closeDevice();
    EXPECT_GT(readWav(path).samples.size(), 0u);
}

// A socket that takes connections and never answers, as a hung sound server does.
class SilentServer {
public:
    SilentServer()
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_folder.filePath(QStringLiteral("native")));
        std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
        m_listening = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 8) == 0;
        m_address = "unix:" + path.toStdString();
    }
    ~SilentServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool listening() const { return m_listening; }
    const std::string& address() const { return m_address; }
    // A client has connected and waits for the answer that never comes.
    bool waitForClient(int timeoutMs) const
    {
        pollfd pending{m_fd, POLLIN, 0};
        return ::poll(&pending, 1, timeoutMs) == 1;
    }

private:
    QTemporaryDir m_folder;
    int m_fd = -1;
    bool m_listening = false;
    std::string m_address;
};

// Closing never waits on a server that does not answer: the silence stream's connection is given
// up at once instead of after the opening time.
TEST(CaptureWithoutServer, SilenceStreamToAHungServerClosesAtOnce)
{
    SilentServer server;
    ASSERT_TRUE(server.listening());
    auto renderer = std::make_unique<SilenceRenderer>(server.address(), QStringLiteral("speakers"));
    renderer->start();
    ASSERT_TRUE(server.waitForClient(20000));
    QElapsedTimer closing;
    closing.start();
    renderer.reset();
    EXPECT_LT(closing.elapsed(), PulseConnection::kOpeningTimeoutMs / 2);
}

TEST(CaptureLevel, SetLevelScalesByFifty)
{
    RecordedMessages messages;
    QTemporaryDir empty;
    PulseSource source(messages, "unix:" + empty.filePath(QStringLiteral("none")).toStdString());
    source.setLevel(50);
    EXPECT_EQ(source.gain(), 1.0f);
    source.setLevel(0);
    EXPECT_EQ(source.gain(), 0.0f);
    source.setLevel(100);
    EXPECT_EQ(source.gain(), 2.0f);
    const WaveFormat format = makePcmFormat(48000, 2);
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.avgBytesPerSec, 192000u);
    EXPECT_EQ(format.bitsPerSample, 16);
}

} // namespace
