// What the user chooses to record, against real sound servers: one application among others, an
// input that follows the default, and the output mixed with an input, aligned.
#include "capture/pulsesource.h"

#include "base/clock.h"
#include "capturetestsupport.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "soundserver.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <numbers>
#include <vector>

using namespace aurevant;

namespace {

using Kind = SoundServer::Kind;
constexpr int kRate = 48000;

// Raw 16-bit stereo at kRate: a sine on both channels (or the right only).
bool writeTone(const QString& path, double frequency, double amplitude, int milliseconds, bool rightOnly = false)
{
    const int frames = kRate * milliseconds / 1000;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const auto value = static_cast<std::int16_t>(
            std::lround(32767.0 * amplitude * std::sin(2 * std::numbers::pi * frequency * i / kRate)));
        samples[2 * i] = rightOnly ? 0 : value;
        samples[2 * i + 1] = value;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
        file.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * 2)) ==
        static_cast<qint64>(samples.size() * 2);
}

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

Stereo readStereo(const QString& path)
{
    Stereo audio;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file || info.channels != 2)
        return audio;
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2) {
        audio.left.push_back(frames[i]);
        audio.right.push_back(frames[i + 1]);
    }
    return audio;
}

// The amplitude of `frequency` in samples [from, from + count).
double toneAmplitude(const std::vector<float>& samples, std::size_t from, std::size_t count, double frequency)
{
    double re = 0.0;
    double im = 0.0;
    count = std::min(count, samples.size() > from ? samples.size() - from : 0);
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate;
        re += samples[from + i] * std::cos(phase);
        im += samples[from + i] * std::sin(phase);
    }
    return count ? 2.0 * std::hypot(re, im) / static_cast<double>(count) : 0.0;
}

double decibels(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}

class CaptureSources : public ::testing::TestWithParam<Kind> {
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

// Two programs play at once; the take of one holds its tone only. That program's stream ends and
// a new one of the same name begins: both go into the one file.
TEST_P(CaptureSources, OneApplicationIsRecordedAcrossItsStreams)
{
    ASSERT_TRUE(writeTone(file("alpha.raw"), 700, 0.25, 8000));
    ASSERT_TRUE(writeTone(file("beta.raw"), 1500, 0.25, 12000));
    auto beta = server.play(file("beta.raw"), QStringLiteral("speakers"), kRate, 2, QStringLiteral("Beta"));
    auto alpha = server.play(file("alpha.raw"), QStringLiteral("speakers"), kRate, 2, QStringLiteral("Alpha"));

    Recorder recorder(server.address());
    SourceChoice choice;
    choice.kind = SourceChoice::Kind::Application;
    choice.application = QStringLiteral("alpha"); // any case
    QSet<quint32> recordedProcesses;
    recorder.source.setRecordedProcessesHandler(
        [&](const QSet<quint32>& processIds) { recordedProcesses = processIds; });
    ASSERT_TRUE(recorder.source.open(choice, makePcmFormat(kRate, 2)));
    pumpFor(800);
    const QString path = recorder.startOnceDelivering();
    ASSERT_TRUE(recorder.waitForAudio(2000));
    // The process is told, so that its media player can be found.
    EXPECT_EQ(recordedProcesses, QSet<quint32>{static_cast<quint32>(alpha->processId())});
    alpha->kill();
    alpha->waitForFinished(3000);
    ASSERT_TRUE(recorder.waitForAudio(1000));
    auto again = server.play(file("alpha.raw"), QStringLiteral("speakers"), kRate, 2, QStringLiteral("Alpha"));
    ASSERT_TRUE(recorder.waitForAudio(2500));
    ASSERT_TRUE(recorder.stop());
    EXPECT_TRUE(recorder.messages.shown.empty());

    const Stereo take = readStereo(path);
    ASSERT_GT(take.left.size(), static_cast<std::size_t>(kRate * 4));
    // Tenths of a second: Alpha's tone, then its silence, then its tone again; never Beta's (in
    // a tenth where Alpha's tone begins or ends, or next to one, its edge spreads over every
    // frequency).
    const std::size_t tenth = kRate / 10;
    std::vector<bool> toneIn;
    for (std::size_t at = 0; at + tenth <= take.left.size(); at += tenth)
        toneIn.push_back(toneAmplitude(take.left, at, tenth, 700) > 0.1);
    int toneBefore = 0;
    int silentBetween = 0;
    int toneAfter = 0;
    for (std::size_t window = 0; window < toneIn.size(); ++window) {
        const std::size_t at = window * tenth;
        const double alphaLevel = toneAmplitude(take.left, at, tenth, 700);
        const bool steady = window > 0 && window + 1 < toneIn.size() && toneIn[window - 1] == toneIn[window] &&
            toneIn[window + 1] == toneIn[window];
        if (steady) {
            EXPECT_LT(decibels(toneAmplitude(take.left, at, tenth, 1500) / 0.25), -60.0)
                << "Beta's tone at " << at / tenth / 10.0 << " s";
        }
        if (alphaLevel > 0.2)
            (silentBetween == 0 ? toneBefore : toneAfter) += 1;
        else if (alphaLevel < 0.001 && toneBefore > 0)
            ++silentBetween;
    }
    EXPECT_GE(toneBefore, 15);
    EXPECT_GE(silentBetween, 3);
    EXPECT_GE(toneAfter, 15);
}

// An input records what reaches it, and a new default input is followed into the same file.
TEST_P(CaptureSources, DefaultInputIsRecordedAndFollowed)
{
    for (const char* sink : {"micsink", "othersink"})
        ASSERT_TRUE(server.addSink(QLatin1String(sink), QLatin1String(sink), kRate, 2)) << server.error().toStdString();
    ASSERT_TRUE(
        server.addRemappedInput(QStringLiteral("mic"), QStringLiteral("Mic"), QStringLiteral("micsink.monitor")))
        << server.error().toStdString();
    ASSERT_TRUE(server.addRemappedInput(
        QStringLiteral("othermic"), QStringLiteral("OtherMic"), QStringLiteral("othersink.monitor")))
        << server.error().toStdString();
    ASSERT_TRUE(server.setDefaultSource(QStringLiteral("mic"))) << server.error().toStdString();
    ASSERT_TRUE(writeTone(file("mic.raw"), 1500, 0.25, 10000));
    ASSERT_TRUE(writeTone(file("other.raw"), 900, 0.25, 10000));
    auto mic = server.play(file("mic.raw"), QStringLiteral("micsink"), kRate, 2);
    auto other = server.play(file("other.raw"), QStringLiteral("othersink"), kRate, 2);

    Recorder recorder(server.address());
    SourceChoice choice;
    choice.kind = SourceChoice::Kind::Input;
    ASSERT_TRUE(recorder.source.open(choice, makePcmFormat(kRate, 2)));
    EXPECT_EQ(recorder.source.openPlan().paceId, QStringLiteral("mic"));
    pumpFor(500);
    const QString path = recorder.startOnceDelivering();
    ASSERT_TRUE(recorder.waitForAudio(1500));
    ASSERT_TRUE(server.setDefaultSource(QStringLiteral("othermic"))) << server.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return recorder.source.openPlan().paceId == QStringLiteral("othermic"); }));
    ASSERT_TRUE(recorder.waitForAudio(1500));
    ASSERT_TRUE(recorder.stop());

    const Stereo take = readStereo(path);
    const std::size_t second = kRate;
    ASSERT_GT(take.left.size(), 3 * second);
    EXPECT_GT(toneAmplitude(take.left, second / 4, second / 2, 1500), 0.2);
    EXPECT_LT(toneAmplitude(take.left, second / 4, second / 2, 900), 0.01);
    const std::size_t end = take.left.size();
    EXPECT_GT(toneAmplitude(take.left, end - second, second / 2, 900), 0.2);
    EXPECT_LT(toneAmplitude(take.left, end - second, second / 2, 1500), 0.01);
}

// What the output plays, mixed with an input that hears the same output's left channel (a
// virtual input of the server): the right channel of the take holds the input alone and the
// difference of the two channels the output alone, so that their levels and their offset can be
// read. Both keep the level played, and lie within 20 ms of each other.
TEST_P(CaptureSources, OutputAndInputAreMixedAligned)
{
    ASSERT_TRUE(
        server.addRemappedInput(QStringLiteral("mic"), QStringLiteral("Mic"), QStringLiteral("speakers.monitor")))
        << server.error().toStdString();
    // Bursts of noise below about 1.5 kHz (a moving sum of 32 random values) on the left only.
    const int seconds = 4;
    std::vector<std::int16_t> samples(static_cast<std::size_t>(kRate) * seconds * 2, 0);
    double playedEnergy = 0.0;
    std::uint32_t state = 99;
    std::vector<int> recent(32, 0);
    int movingSum = 0;
    for (std::size_t frame = 0; frame < samples.size() / 2; ++frame) {
        state = state * 1664525u + 1013904223u;
        const int random = static_cast<int>(state >> 16) % 4001 - 2000;
        movingSum += random - recent[frame % recent.size()];
        recent[frame % recent.size()] = random;
        if (frame % (kRate / 2) < static_cast<std::size_t>(kRate / 5)) {
            samples[2 * frame] = static_cast<std::int16_t>(movingSum / 4);
            playedEnergy += std::pow(samples[2 * frame] / 32768.0, 2);
        }
    }
    QFile raw(file("bursts.raw"));
    ASSERT_TRUE(raw.open(QIODevice::WriteOnly));
    raw.write(reinterpret_cast<const char*>(samples.data()), static_cast<qint64>(samples.size() * 2));
    raw.close();

    Recorder recorder(server.address());
    SourceChoice choice;
    choice.kind = SourceChoice::Kind::OutputAndInput;
    choice.device = QStringLiteral("mic");
    // The input is the output itself, which echo removal would take out of it.
    choice.removeEcho = false;
    // As while the window is hidden, as unattended recordings are: batches of half a second.
    recorder.source.setRelaxed(true);
    ASSERT_TRUE(recorder.source.open(choice, makePcmFormat(kRate, 2)));
    EXPECT_EQ(recorder.source.openPlan().inputId, QStringLiteral("mic"));
    const QString path = recorder.startOnceDelivering();
    ASSERT_TRUE(recorder.waitForAudio(1000));
    auto player = server.play(file("bursts.raw"), QStringLiteral("speakers"), kRate, 2);
    ASSERT_TRUE(pumpUntil([&] { return player->state() == QProcess::NotRunning; })) << "the player did not end";
    // What the sink played last comes out of its monitor a little later.
    ASSERT_TRUE(recorder.waitForAudio(700));
    ASSERT_TRUE(recorder.stop());
    EXPECT_TRUE(recorder.messages.shown.empty());

    const Stereo take = readStereo(path);
    ASSERT_GT(take.left.size(), static_cast<std::size_t>(kRate * seconds));
    const long length = static_cast<long>(take.left.size());
    std::vector<float> outputOnly(take.left.size());
    for (std::size_t i = 0; i < take.left.size(); ++i)
        outputOnly[i] = take.left[i] - take.right[i];
    const std::vector<float>& inputOnly = take.right;

    // The input's offset against the output: the lag of their strongest correlation within ±100 ms
    // (the noise is slow enough to be summed at every eighth frame).
    const long maxLag = kRate / 10;
    long bestLag = 0;
    double best = 0.0;
    for (long lag = -maxLag; lag <= maxLag; lag += 2) {
        double sum = 0.0;
        for (long i = maxLag; i + maxLag < length; i += 8)
            sum += static_cast<double>(outputOnly[static_cast<std::size_t>(i)]) *
                inputOnly[static_cast<std::size_t>(i + lag)];
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    const double offsetMs = bestLag * 1000.0 / kRate;
    std::cout << "input against output: " << offsetMs << " ms" << std::endl;
    EXPECT_LE(std::abs(offsetMs), 20.0);

    // All that was played is in the take, once through each.
    auto energy = [](const std::vector<float>& x) {
        double sum = 0.0;
        for (const float v : x)
            sum += static_cast<double>(v) * v;
        return sum;
    };
    EXPECT_NEAR(10.0 * std::log10(energy(outputOnly) / playedEnergy), 0.0, 1.0);
    EXPECT_NEAR(10.0 * std::log10(energy(inputOnly) / playedEnergy), 0.0, 1.0);
}

// The input goes away during the take (a microphone unplugged): the user is told, the output goes
// on alone into the same file (the default input left is the output's own monitor, which is
// never mixed in), and nothing of it is lost. The tone plays on the right, which the input (the
// output's left) does not hear.
TEST_P(CaptureSources, TheOutputGoesOnWhenTheInputGoes)
{
    ASSERT_TRUE(
        server.addRemappedInput(QStringLiteral("mic"), QStringLiteral("Mic"), QStringLiteral("speakers.monitor")))
        << server.error().toStdString();
    ASSERT_TRUE(writeTone(file("tone.raw"), 700, 0.25, 8000, true));
    auto player = server.play(file("tone.raw"), QStringLiteral("speakers"), kRate, 2);

    Recorder recorder(server.address());
    SourceChoice choice;
    choice.kind = SourceChoice::Kind::OutputAndInput;
    choice.device = QStringLiteral("mic");
    ASSERT_TRUE(recorder.source.open(choice, makePcmFormat(kRate, 2)));
    const QString path = recorder.startOnceDelivering();
    ASSERT_TRUE(recorder.waitForAudio(1000));
    ASSERT_TRUE(server.unloadModule(QStringLiteral("module-remap-source"))) << server.error().toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !recorder.messages.shown.empty(); }, 10000)) << "the loss was not told";
    EXPECT_TRUE(recorder.messages.shown[0].text.contains(QStringLiteral("ic]")))
        << recorder.messages.shown[0].text.toStdString();
    const int blocksBefore = recorder.blocks;
    recorder.waitForAudio(2000);
    EXPECT_GT(recorder.blocks, blocksBefore + 5) << "the output stopped with the input";
    ASSERT_TRUE(recorder.stop());

    // The tone runs through the whole take at its level. Where the capture changes over to the
    // output alone, a moment may be missing as at any change of output (PipeWire drops some tens
    // of milliseconds there), never more.
    const Stereo take = readStereo(path);
    const std::size_t tenth = kRate / 10;
    ASSERT_GT(take.right.size(), 25 * tenth);
    std::size_t silentRun = 0;
    std::size_t longestSilentRun = 0;
    for (std::size_t i = tenth; i + tenth < take.right.size(); ++i) {
        silentRun = std::abs(take.right[i]) < 0.01f ? silentRun + 1 : 0;
        longestSilentRun = std::max(longestSilentRun, silentRun);
    }
    EXPECT_LT(longestSilentRun, static_cast<std::size_t>(kRate / 4)) << "a gap of " << longestSilentRun << " frames";
    EXPECT_NEAR(toneAmplitude(take.right, tenth, tenth, 700), 0.25, 0.03);
    EXPECT_NEAR(toneAmplitude(take.right, take.right.size() - 3 * tenth, tenth, 700), 0.25, 0.03);
}

// A microphone made of another output's monitor (a null sink that a program plays into) is mixed
// in, named or as the default input; only the recorded output's own monitor is left out, which
// would add the output to itself.
TEST_P(CaptureSources, TheMixTakesAnotherOutputsMonitorButNotItsOwn)
{
    ASSERT_TRUE(server.addSink(QStringLiteral("vmic"), QStringLiteral("VirtualMicrophone"), kRate, 2))
        << server.error().toStdString();
    ASSERT_TRUE(writeTone(file("output.raw"), 700, 0.25, 30000));
    ASSERT_TRUE(writeTone(file("voice.raw"), 1500, 0.25, 30000));
    auto output = server.play(file("output.raw"), QStringLiteral("speakers"), kRate, 2);
    auto voice = server.play(file("voice.raw"), QStringLiteral("vmic"), kRate, 2);
    const struct {
        const char* what;
        QString device; // the mix's input as chosen
        QString defaultInput; // set as the server's default input first, when not empty
        QString mixedIn; // what the plan mixes in
        double voiceLevel;
    } cases[] = {
        {"named", QStringLiteral("vmic.monitor"), QString(), QStringLiteral("vmic.monitor"), 0.25},
        {"the default input", QString(), QStringLiteral("vmic.monitor"), QStringLiteral("vmic.monitor"), 0.25},
        {"the recorded output's own", QStringLiteral("speakers.monitor"), QString(), QString(), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.defaultInput.isEmpty()) {
            ASSERT_TRUE(server.setDefaultSource(c.defaultInput)) << server.error().toStdString();
        }
        Recorder recorder(server.address());
        SourceChoice choice;
        choice.kind = SourceChoice::Kind::OutputAndInput;
        choice.device = c.device;
        ASSERT_TRUE(recorder.source.open(choice, makePcmFormat(kRate, 2)));
        EXPECT_EQ(recorder.source.openPlan().inputId, c.mixedIn);
        const QString path = recorder.startOnceDelivering();
        ASSERT_TRUE(recorder.waitForAudio(1500));
        ASSERT_TRUE(recorder.stop());

        const Stereo take = readStereo(path);
        const std::size_t tenth = kRate / 10;
        ASSERT_GT(take.left.size(), 10 * tenth);
        const std::size_t from = take.left.size() - 6 * tenth;
        // The output once, at the level it played.
        EXPECT_NEAR(toneAmplitude(take.left, from, 5 * tenth, 700), 0.25, 0.03);
        EXPECT_NEAR(toneAmplitude(take.left, from, 5 * tenth, 1500), c.voiceLevel, 0.03);
    }
}

// A named output that is not there: the default output is recorded, and the user is told.
TEST_P(CaptureSources, MissingNamedOutputFallsBackToTheDefault)
{
    Recorder recorder(server.address());
    SourceChoice choice;
    choice.device = QStringLiteral("headphones");
    ASSERT_TRUE(recorder.source.open(choice, makePcmFormat(kRate, 2)));
    EXPECT_EQ(recorder.source.openPlan().paceId, QStringLiteral("speakers"));
    ASSERT_EQ(recorder.messages.shown.size(), 1u);
    EXPECT_TRUE(recorder.messages.shown[0].text.contains(QStringLiteral("[headphones]")));
}

INSTANTIATE_TEST_SUITE_P(Servers, CaptureSources, ::testing::Values(Kind::PulseAudio, Kind::PipeWire),
    [](const ::testing::TestParamInfo<Kind>& param) { return std::string(SoundServer::name(param.param)); });

} // namespace
