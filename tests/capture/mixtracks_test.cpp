// A mix of the output (700 Hz) and a microphone (1500 Hz, a null sink's monitor that a program
// plays into) against real sound servers: each source in a file of its own beside the mix, of the
// same length, each holding its own tone alone; the mix's balance between the two. Files read back
// with libsndfile.
#include "capture/pulsesource.h"

#include "capturetestsupport.h"
#include "soundserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

using namespace aurevant;

namespace {

using Kind = SoundServer::Kind;
constexpr int kRate = 48000;
constexpr double kLevel = 0.25;

bool writeTone(const QString& path, double frequency, int milliseconds)
{
    const int frames = static_cast<int>(std::int64_t{kRate} * milliseconds / 1000);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        samples[2 * i] = samples[2 * i + 1] = static_cast<std::int16_t>(
            std::lround(32767.0 * kLevel * std::sin(2 * std::numbers::pi * frequency * i / kRate)));
    }
    QFile file(path);
    const auto bytes = static_cast<qint64>(samples.size() * 2);
    return file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(samples.data()), bytes) == bytes;
}

// The left channel of a file.
std::vector<float> readLeft(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return {};
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> left;
    for (std::size_t i = 0; i < frames.size(); i += static_cast<std::size_t>(info.channels))
        left.push_back(frames[i]);
    return left;
}

// The amplitude of `frequency` over the last `seconds` but a tenth of a second of `samples`.
double toneAmplitude(const std::vector<float>& samples, double frequency, double seconds)
{
    const auto count = static_cast<std::size_t>(seconds * kRate);
    if (samples.size() < count + kRate / 10)
        return 0.0;
    const std::size_t from = samples.size() - count - kRate / 10;
    double re = 0.0;
    double im = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2 * std::numbers::pi * frequency * static_cast<double>(i) / kRate;
        re += samples[from + i] * std::cos(phase);
        im += samples[from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

double decibels(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-12));
}

QString sidePath(const QString& path, const char* side)
{
    return path.chopped(4) + QLatin1String(side) + QStringLiteral(".wav");
}

class MixTracks : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), kRate, 2))
            << server.error().toStdString();
        ASSERT_TRUE(server.addSink(QStringLiteral("vmic"), QStringLiteral("VirtualMicrophone"), kRate, 2))
            << server.error().toStdString();
        ASSERT_TRUE(writeTone(files.filePath(QStringLiteral("output.raw")), 700, 60000));
        ASSERT_TRUE(writeTone(files.filePath(QStringLiteral("voice.raw")), 1500, 60000));
        output = server.play(files.filePath(QStringLiteral("output.raw")), QStringLiteral("speakers"), kRate, 2);
        voice = server.play(files.filePath(QStringLiteral("voice.raw")), QStringLiteral("vmic"), kRate, 2);

        recorder = std::make_unique<Recorder>(server.address());
        choice.kind = SourceChoice::Kind::OutputAndInput;
        choice.device = QStringLiteral("vmic.monitor");
        choice.separateTracks = true;
        // The virtual microphone hears no loudspeaker: nothing to take out of it.
        choice.removeEcho = false;
        recorder->config.source = choice;
        ASSERT_TRUE(recorder->source.open(choice, makePcmFormat(kRate, 2)));
        ASSERT_EQ(recorder->source.openPlan().inputId, QStringLiteral("vmic.monitor"));
    }

    // A take of `ms` of audio, once both tones have been heard for a while.
    QString take(int ms)
    {
        const QString path = recorder->startOnceDelivering();
        EXPECT_TRUE(recorder->waitForAudio(ms));
        EXPECT_TRUE(recorder->stop());
        return path;
    }

    SoundServer server{GetParam()};
    QTemporaryDir files;
    std::unique_ptr<QProcess> output;
    std::unique_ptr<QProcess> voice;
    SourceChoice choice;
    std::unique_ptr<Recorder> recorder;
};

} // namespace

// Three files of one length: the computer's with its tone alone, the microphone's with its own,
// the mix with both at the level played; a time split gives the three for each part.
TEST_P(MixTracks, EachSourceHasAFileOfItsOwnBesideTheMix)
{
    // The tones reach the capture through the servers' buffers first.
    ASSERT_TRUE(pumpUntil([&] { return recorder->blocks >= 10; }));
    const QString path = take(1500);
    const std::vector<float> mix = readLeft(path);
    const std::vector<float> computer = readLeft(sidePath(path, " (computer)"));
    const std::vector<float> microphone = readLeft(sidePath(path, " (microphone)"));
    ASSERT_GT(mix.size(), static_cast<std::size_t>(kRate));
    const std::size_t block = kRate / 10;
    EXPECT_NEAR(static_cast<double>(computer.size()), static_cast<double>(mix.size()), static_cast<double>(block));
    EXPECT_NEAR(static_cast<double>(microphone.size()), static_cast<double>(mix.size()), static_cast<double>(block));

    const struct {
        const char* what;
        const std::vector<float>& samples;
        double at700;
        double at1500;
    } takes[] = {
        {"computer", computer, kLevel, 0.0}, {"microphone", microphone, 0.0, kLevel}, {"mix", mix, kLevel, kLevel}};
    for (const auto& f : takes) {
        SCOPED_TRACE(f.what);
        const double tone700 = toneAmplitude(f.samples, 700, 0.8);
        const double tone1500 = toneAmplitude(f.samples, 1500, 0.8);
        if (f.at700 > 0)
            EXPECT_NEAR(decibels(tone700 / f.at700), 0.0, 0.5);
        else
            EXPECT_LT(decibels(tone700 / kLevel), -60.0);
        if (f.at1500 > 0)
            EXPECT_NEAR(decibels(tone1500 / f.at1500), 0.0, 0.5);
        else
            EXPECT_LT(decibels(tone1500 / kLevel), -60.0);
    }

    recorder->config.splitByTime = true;
    recorder->config.splitSeconds = 1;
    recorder->view.saveAnswers.clear();
    const QString split = recorder->folder.filePath(QStringLiteral("split.wav"));
    recorder->view.saveAnswers.push_back(split);
    recorder->controller.start();
    recorder->controller.waitForRecorder();
    // A part ends past the whole seconds set.
    ASSERT_TRUE(recorder->waitForAudio(2600));
    ASSERT_TRUE(recorder->stop());
    const QStringList parts = QDir(recorder->folder.path()).entryList({QStringLiteral("split*.wav")}, QDir::Files);
    EXPECT_EQ(parts,
        (QStringList{"split (computer).wav", "split (microphone).wav", "split.wav", "split_part1 (computer).wav",
            "split_part1 (microphone).wav", "split_part1.wav"}));
    for (const QString& part : {QStringLiteral("split.wav"), QStringLiteral("split_part1.wav")}) {
        const QString partPath = recorder->folder.filePath(part);
        const std::size_t length = readLeft(partPath).size();
        EXPECT_EQ(readLeft(sidePath(partPath, " (computer)")).size(), length) << part.toStdString();
        EXPECT_EQ(readLeft(sidePath(partPath, " (microphone)")).size(), length) << part.toStdString();
    }
}

// The balance lowers the other side in the mix, taken by the running capture at once; the
// sources' own files stay as they came.
TEST_P(MixTracks, TheBalanceSetsTheMixAlone)
{
    const struct {
        int balance;
        double computer; // the gain of the computer's tone in the mix; 0 gone
        double microphone;
    } cases[] = {{0, 1.0, 1.0}, {-50, 1.0, 0.5}, {75, 0.25, 1.0}, {-100, 1.0, 0.0}, {100, 0.0, 1.0}};
    ASSERT_TRUE(pumpUntil([&] { return recorder->blocks >= 10; }));
    recorder->attach();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.balance);
        recorder->source.setBalance(c.balance);
        // A batch mixed before the change may still be on its way.
        ASSERT_TRUE(recorder->waitForAudio(300));
        recorder->view.finished.clear();
        const QString path = recorder->folder.filePath(QStringLiteral("balance%1.wav").arg(c.balance + 100));
        recorder->view.saveAnswers.push_back(path);
        recorder->controller.start();
        recorder->controller.waitForRecorder();
        ASSERT_TRUE(recorder->waitForAudio(1000));
        ASSERT_TRUE(recorder->stop());

        const std::vector<float> mix = readLeft(path);
        const double tone700 = toneAmplitude(mix, 700, 0.7);
        const double tone1500 = toneAmplitude(mix, 1500, 0.7);
        if (c.computer > 0)
            EXPECT_NEAR(decibels(tone700 / (kLevel * c.computer)), 0.0, 0.5);
        else
            EXPECT_LT(decibels(tone700 / kLevel), -60.0);
        if (c.microphone > 0)
            EXPECT_NEAR(decibels(tone1500 / (kLevel * c.microphone)), 0.0, 0.5);
        else
            EXPECT_LT(decibels(tone1500 / kLevel), -60.0);
        EXPECT_NEAR(decibels(toneAmplitude(readLeft(sidePath(path, " (computer)")), 700, 0.7) / kLevel), 0.0, 0.5);
        EXPECT_NEAR(decibels(toneAmplitude(readLeft(sidePath(path, " (microphone)")), 1500, 0.7) / kLevel), 0.0, 0.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, MixTracks, ::testing::Values(Kind::PulseAudio, Kind::PipeWire),
    [](const ::testing::TestParamInfo<Kind>& param) { return std::string(SoundServer::name(param.param)); });
