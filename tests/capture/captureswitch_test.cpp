// What a change of the recorded streams keeps, against real sound servers: another source chosen
// between takes, the microphone of a mix from the first take on.
#include "capture/pulsesource.h"

#include "capturetestsupport.h"
#include "pinnedplayer.h"
#include "soundserver.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <vector>

using namespace aurevant;

namespace {

using Kind = SoundServer::Kind;
constexpr int kRate = 48000;

std::vector<std::int16_t> readStereoWav(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<std::int16_t> samples;
    if (info.channels == 2 && info.samplerate == kRate) {
        samples.resize(static_cast<std::size_t>(info.frames) * 2);
        sf_readf_short(file, samples.data(), info.frames);
    }
    sf_close(file);
    return samples;
}

// 16-bit stereo at kRate: a sine on both channels.
std::vector<std::int16_t> makeTone(double frequency, double amplitude, int milliseconds)
{
    const int frames = kRate * milliseconds / 1000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(
            std::lround(32767.0 * amplitude * std::sin(2 * std::numbers::pi * frequency * i / kRate)));
    }
    return samples;
}

// The amplitude of `frequency` on the left channel in frames [from, from + count).
double toneAmplitude(const std::vector<std::int16_t>& stereo, std::size_t from, std::size_t count, double frequency)
{
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate;
        const double sample = stereo[2 * (from + i)] / 32768.0;
        re += sample * std::cos(phase);
        im += sample * std::sin(phase);
    }
    return count ? 2.0 * std::hypot(re, im) / static_cast<double>(count) : 0.0;
}

class CaptureSwitch : public testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), kRate, 2))
            << server.error().toStdString();
    }

    SoundServer server{GetParam()};
};

// Between takes the user chooses another output: the take that follows begins with it, and
// nothing is told lost, since nothing was.
TEST_P(CaptureSwitch, AnotherSourceChosenBetweenTakesLosesNothing)
{
    ASSERT_TRUE(server.addSink(QStringLiteral("headphones"), QStringLiteral("Headphones"), kRate, 2))
        << server.error().toStdString();
    Recorder recorder(server.address());
    ASSERT_TRUE(recorder.open());
    recorder.start();
    ASSERT_TRUE(recorder.waitForAudio(500));
    ASSERT_TRUE(recorder.stop());
    PinnedPlayer player(server.address(), QStringLiteral("headphones"), makeCounter(kRate * 8, 1), 200);
    ASSERT_TRUE(player.playing());
    ASSERT_TRUE(recorder.waitForAudio(300));
    SourceChoice choice;
    choice.device = QStringLiteral("headphones");
    recorder.source.setChoice(choice);
    ASSERT_EQ(recorder.source.openPlan().paceId, QStringLiteral("headphones"));
    recorder.view.finished.clear();
    const QString path = recorder.folder.filePath(QStringLiteral("second.wav"));
    recorder.view.saveAnswers.push_back(path);
    recorder.controller.start();
    recorder.controller.waitForRecorder();
    ASSERT_TRUE(recorder.waitForAudio(1500));
    ASSERT_TRUE(recorder.stop());
    recorder.source.closeDevice();
    for (const auto& shown : recorder.messages.shown)
        ADD_FAILURE() << "told: " << shown.text.toStdString();
    const std::vector<CounterRun> runs = counterRuns(readStereoWav(path), kRate);
    ASSERT_FALSE(runs.empty()) << "the chosen output is not recorded";
    EXPECT_LT(runs.front().firstFrame, kRate / 10) << "the take begins with silence";
    EXPECT_EQ(runs.size(), 1u) << "the counter broke off";
}

// The first take of a mix, started as soon as the source is open, and the one after it hold the
// microphone from their first tenth of a second on, at its level.
TEST_P(CaptureSwitch, EveryTakeOfAMixHoldsTheMicrophoneFromItsStart)
{
    ASSERT_TRUE(server.addSink(QStringLiteral("vmic"), QStringLiteral("VirtualMicrophone"), kRate, 2))
        << server.error().toStdString();
    // Both players keep the server's own two-second buffer, as most do: their outputs' pieces come
    // unevenly at first.
    PinnedPlayer output(server.address(), QStringLiteral("speakers"), makeTone(700, 0.25, 30000), 0);
    PinnedPlayer voice(server.address(), QStringLiteral("vmic"), makeTone(1500, 0.25, 30000), 0);
    ASSERT_TRUE(output.playing() && voice.playing());
    pumpFor(300);
    Recorder recorder(server.address());
    SourceChoice choice;
    choice.kind = SourceChoice::Kind::OutputAndInput;
    choice.device = QStringLiteral("vmic.monitor");
    ASSERT_TRUE(recorder.source.open(choice, makePcmFormat(kRate, 2)));
    recorder.attach();
    for (int take = 0; take < 2; ++take) {
        SCOPED_TRACE(take == 0 ? "first take" : "second take");
        recorder.view.finished.clear();
        const QString path = recorder.folder.filePath(QStringLiteral("take%1.wav").arg(take));
        recorder.view.saveAnswers.push_back(path);
        recorder.controller.start();
        recorder.controller.waitForRecorder();
        ASSERT_TRUE(recorder.waitForAudio(3000));
        ASSERT_TRUE(recorder.stop());
        const std::vector<std::int16_t> stereo = readStereoWav(path);
        const std::size_t tenth = kRate / 10;
        ASSERT_GT(stereo.size() / 2, 20 * tenth);
        // Per tenth of a second: '#' the tone at its level, '+' weaker, '.' not there; the
        // microphone's, then the output's.
        std::string levels;
        int tenthsWithoutVoice = 0;
        auto mark = [](double level) { return level > 0.2 ? '#' : level > 0.05 ? '+' : '.'; };
        // The first tenth may be short of the microphone: PulseAudio's monitor of a sink played two
        // seconds ahead starts a moment late.
        for (std::size_t at = tenth; at + tenth <= stereo.size() / 2; at += tenth) {
            const double voiceLevel = toneAmplitude(stereo, at, tenth, 1500);
            const double outputLevel = toneAmplitude(stereo, at, tenth, 700);
            levels += {mark(voiceLevel), mark(outputLevel), ' '};
            if (outputLevel > 0.2 && voiceLevel < 0.2)
                ++tenthsWithoutVoice;
        }
        std::cout << "microphone and output per tenth: " << levels << "\n";
        EXPECT_EQ(tenthsWithoutVoice, 0) << "the microphone is missing from part of the take: " << levels;
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, CaptureSwitch, testing::Values(Kind::PulseAudio, Kind::PipeWire),
    [](const testing::TestParamInfo<Kind>& param) { return std::string(SoundServer::name(param.param)); });

struct SwitchCase {
    const char* name;
    Kind kind;
    // The players keep the server's two-second buffer, which PulseAudio renders far ahead.
    bool longPlayerBuffers;
    // The window is hidden: the capture takes the server's audio in half-second pieces.
    bool relaxed;
    // What a change may lose: PipeWire starts a monitor that is hidden a third of a second late,
    // and PulseAudio never hands a new monitor what a sink rendered ahead for long buffers (then
    // told); 0 for no limit.
    int mostLostMs;
};

void PrintTo(const SwitchCase& c, std::ostream* out)
{
    *out << SoundServer::name(c.kind) << c.name;
}

class OutputSwitch : public testing::TestWithParam<SwitchCase> { };

// Both outputs play the same counter, each marked as its own; the default output changes from one
// to the other and back, twice. At each change the file goes on with the other output's counter;
// what is missing between the two (the counter's jump) is what was lost, and the silence put in
// its place must be as long, so that the file keeps the outputs' time. The two players began a
// moment apart, which adds to one change's jump what it takes from the next one's: a change there
// and back loses the sum of the two. Nothing is recorded twice.
TEST_P(OutputSwitch, FillsWhatWasLostAndRepeatsNothing)
{
    const SwitchCase& param = GetParam();
    SoundServer server(param.kind);
    ASSERT_TRUE(server.start()) << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), kRate, 2))
        << server.error().toStdString();
    ASSERT_TRUE(server.addSink(QStringLiteral("headphones"), QStringLiteral("Headphones"), kRate, 2))
        << server.error().toStdString();
    Recorder recorder(server.address());
    recorder.source.setRelaxed(param.relaxed);
    ASSERT_TRUE(recorder.open());
    const int latencyMs = param.longPlayerBuffers ? 0 : 200;
    PinnedPlayer speakers(server.address(), QStringLiteral("speakers"), makeCounter(kRate * 20, 0), latencyMs);
    PinnedPlayer headphones(server.address(), QStringLiteral("headphones"), makeCounter(kRate * 20, 1), latencyMs);
    ASSERT_TRUE(speakers.playing() && headphones.playing());
    ASSERT_TRUE(recorder.waitForAudio(1000));
    const QString path = recorder.start();
    ASSERT_TRUE(recorder.waitForAudio(1500));
    for (int change = 0; change < 4; ++change) {
        ASSERT_TRUE(server.setDefaultSink(change % 2 == 0 ? QStringLiteral("headphones") : QStringLiteral("speakers")))
            << server.error().toStdString();
        ASSERT_TRUE(recorder.waitForAudio(2500));
    }
    ASSERT_TRUE(recorder.stop());
    recorder.source.closeDevice();

    const std::vector<CounterRun> runs = counterRuns(readStereoWav(path), kRate);
    std::string outputs;
    std::vector<long> lostFrames, filledFrames;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const CounterRun& run = runs[i];
        if (outputs.empty() || run.marker != runs[i - 1].marker)
            outputs += run.marker ? 'H' : 'S';
        if (i == 0)
            continue;
        const CounterRun& before = runs[i - 1];
        const long lost = run.firstCount - before.lastCount - 1;
        const long filled = run.firstFrame - before.lastFrame - 1;
        if (run.marker == before.marker) {
            ADD_FAILURE() << "the counter of one output broke off at frame " << before.lastFrame << ": " << lost
                          << " frames of it lost, " << filled << " frames put in their place";
            continue;
        }
        lostFrames.push_back(lost);
        filledFrames.push_back(filled);
    }
    ASSERT_EQ(outputs, "SHSHS") << "the outputs are not followed in turn";
    ASSERT_EQ(lostFrames.size(), 4u);
    QStringList told;
    for (const auto& shown : recorder.messages.shown)
        told << shown.text;
    for (std::size_t change = 0; change < 4; change += 2) {
        const double lostMs = (lostFrames[change] + lostFrames[change + 1]) * 1000.0 / kRate;
        const double filledMs = (filledFrames[change] + filledFrames[change + 1]) * 1000.0 / kRate;
        std::cout << "there and back: " << lostMs << " ms lost, " << filledMs << " ms of silence put in ("
                  << lostFrames[change] * 1000.0 / kRate << " / " << filledFrames[change] * 1000.0 / kRate << ", "
                  << lostFrames[change + 1] * 1000.0 / kRate << " / " << filledFrames[change + 1] * 1000.0 / kRate
                  << ")\n";
        EXPECT_GE(lostMs, -1.0) << "audio recorded twice";
        if (param.mostLostMs > 0) {
            EXPECT_LE(lostMs / 2, param.mostLostMs) << "too much lost at a change";
        }
        // Within what the outputs' arrivals tell of their time on a busy computer.
        EXPECT_NEAR(filledMs, lostMs, 60.0) << "the silence is not what was lost: the file's time drifts";
    }
    std::cout << "told: " << told.join(QStringLiteral(" | ")).toStdString() << "\n";
    if (param.longPlayerBuffers) {
        EXPECT_TRUE(told.join(QString()).contains(QStringLiteral("were lost"))) << "a long loss was not told";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputSwitch,
    testing::Values(SwitchCase{"Shown", Kind::PulseAudio, false, false, 250},
        SwitchCase{"Hidden", Kind::PulseAudio, false, true, 250},
        SwitchCase{"Shown", Kind::PipeWire, false, false, 250}, SwitchCase{"Hidden", Kind::PipeWire, false, true, 0},
        SwitchCase{"LongBuffers", Kind::PulseAudio, true, false, 0}),
    [](const testing::TestParamInfo<SwitchCase>& switchCase) {
        return std::string(SoundServer::name(switchCase.param.kind)) + switchCase.param.name;
    });

} // namespace
