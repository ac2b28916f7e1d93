// The output's echo in a mix's microphone, against a real sound server: the output (a null sink)
// plays speech-like noise on its left; a second null sink, whose monitor's right channel is the
// microphone, plays the same noise about a tenth of a second later at -6 dB beside a quiet tone
// of its own, as a room would. The take's right channel holds the microphone alone.
#include "capture/pulsesource.h"

#include "capturetestsupport.h"
#include "soundserver.h"
#include "speechlike.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <random>
#include <vector>

using namespace aurevant;

namespace {

using Kind = SoundServer::Kind;
constexpr int kRate = 48000;
constexpr int kSeconds = 10;
constexpr int kEchoDelayMs = 100;
constexpr double kToneHz = 440.0;
constexpr double kToneAmplitude = 0.01;

bool writeRaw(const QString& path, const std::vector<double>& left, const std::vector<double>& right)
{
    std::vector<std::int16_t> samples(left.size() * 2);
    for (std::size_t i = 0; i < left.size(); ++i) {
        samples[2 * i] = static_cast<std::int16_t>(std::lround(std::clamp(left[i], -1.0, 1.0) * 32767.0));
        samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(std::clamp(right[i], -1.0, 1.0) * 32767.0));
    }
    QFile file(path);
    const auto bytes = static_cast<qint64>(samples.size() * sizeof(std::int16_t));
    return file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char*>(samples.data()), bytes) == bytes;
}

std::vector<float> rightChannel(const QString& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file || info.channels != 2) {
        if (file)
            sf_close(file);
        return {};
    }
    std::vector<float> frames(static_cast<std::size_t>(info.frames) * 2);
    sf_readf_float(file, frames.data(), info.frames);
    sf_close(file);
    std::vector<float> right(frames.size() / 2);
    for (std::size_t i = 0; i < right.size(); ++i)
        right[i] = frames[2 * i + 1];
    return right;
}

// The tone's level (least squares over its sine and cosine) and the power of everything else, in
// dB, over [from, to).
struct Parts {
    double toneDb = 0.0;
    double restDb = 0.0;
};

Parts separate(const std::vector<float>& samples, std::size_t from, std::size_t to)
{
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
    auto phase = [](std::size_t i) { return 2.0 * std::numbers::pi * kToneHz * static_cast<double>(i) / kRate; };
    for (std::size_t i = from; i < to; ++i) {
        const double s = std::sin(phase(i));
        const double c = std::cos(phase(i));
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += s * samples[i];
        xc += c * samples[i];
    }
    const double determinant = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / determinant;
    const double b = (ss * xc - sc * xs) / determinant;
    double rest = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        const double r = samples[i] - a * std::sin(phase(i)) - b * std::cos(phase(i));
        rest += r * r;
    }
    return {20.0 * std::log10(std::hypot(a, b)), 10.0 * std::log10(rest / static_cast<double>(to - from) + 1e-30)};
}

class EchoRemoval : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.error().toStdString();
        ASSERT_TRUE(server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), kRate, 2))
            << server.error().toStdString();
        ASSERT_TRUE(server.addSink(QStringLiteral("room"), QStringLiteral("Room"), kRate, 2))
            << server.error().toStdString();
        ASSERT_TRUE(server.loadModule({QStringLiteral("module-remap-source"), QStringLiteral("source_name=mic"),
            QStringLiteral("master=room.monitor"), QStringLiteral("channels=1"),
            QStringLiteral("master_channel_map=front-right"), QStringLiteral("channel_map=mono"),
            QStringLiteral("source_properties=device.description=Mic")}))
            << server.error().toStdString();
        ASSERT_TRUE(server.setDefaultSink(QStringLiteral("speakers"))) << server.error().toStdString();

        const std::size_t frames = static_cast<std::size_t>(kRate) * kSeconds;
        const std::vector<double> far = speechLike<double>(frames, kRate);
        const std::size_t delay = static_cast<std::size_t>(kRate) * kEchoDelayMs / 1000;
        std::vector<double> silent(frames, 0.0);
        std::vector<double> heard(frames + delay);
        for (std::size_t i = 0; i < heard.size(); ++i) {
            const double tone =
                kToneAmplitude * std::sin(2.0 * std::numbers::pi * kToneHz * static_cast<double>(i) / kRate);
            heard[i] = (i >= delay ? 0.5 * far[i - delay] : 0.0) + tone;
        }
        ASSERT_TRUE(writeRaw(file("far.raw"), far, silent));
        ASSERT_TRUE(writeRaw(file("room.raw"), heard, heard));
    }

    QString file(const char* name) const { return files.filePath(QLatin1String(name)); }

    // A take of the mix while both play; the right channel of it: the microphone as recorded.
    std::vector<float> recordMicrophone(bool removeEcho)
    {
        Recorder recorder(server.address());
        SourceChoice choice;
        choice.kind = SourceChoice::Kind::OutputAndInput;
        choice.device = QStringLiteral("mic");
        choice.removeEcho = removeEcho;
        EXPECT_TRUE(recorder.source.open(choice, makePcmFormat(kRate, 2)));
        EXPECT_EQ(recorder.source.openPlan().inputId, QStringLiteral("mic"));
        const QString path = recorder.startOnceDelivering();
        EXPECT_TRUE(recorder.waitForAudio(500));
        auto output = server.play(file("far.raw"), QStringLiteral("speakers"), kRate, 2);
        auto room = server.play(file("room.raw"), QStringLiteral("room"), kRate, 2);
        EXPECT_TRUE(pumpUntil([&] { return output->state() == QProcess::NotRunning; }, 30000));
        EXPECT_TRUE(pumpUntil([&] { return room->state() == QProcess::NotRunning; }, 30000));
        EXPECT_TRUE(recorder.waitForAudio(700));
        EXPECT_TRUE(recorder.stop());
        EXPECT_TRUE(recorder.messages.shown.empty());
        return rightChannel(path);
    }

    SoundServer server{GetParam()};
    QTemporaryDir files;
};

// More than five seconds after the output began, the microphone's echo of it is at least 20 dB
// lower with echo removal than without, and its own tone keeps its level.
TEST_P(EchoRemoval, TheOutputsEchoLeavesTheMicrophone)
{
    const std::vector<float> removed = recordMicrophone(true);
    const std::vector<float> kept = recordMicrophone(false);
    ASSERT_GT(removed.size(), static_cast<std::size_t>(kRate) * kSeconds);
    ASSERT_GT(kept.size(), static_cast<std::size_t>(kRate) * kSeconds);
    // Three seconds that end a second and a half before each take: the players ended about 0.7 s
    // before it, so the window begins more than five seconds after they started.
    auto window = [](const std::vector<float>& take) {
        const std::size_t to = take.size() - static_cast<std::size_t>(kRate) * 3 / 2;
        return separate(take, to - static_cast<std::size_t>(kRate) * 3, to);
    };
    const Parts with = window(removed);
    const Parts without = window(kept);
    std::cout << SoundServer::name(GetParam()) << ": echo " << without.restDb - with.restDb << " dB lower, tone "
              << with.toneDb - without.toneDb << " dB" << std::endl;
    EXPECT_GE(without.restDb - with.restDb, 20.0);
    EXPECT_NEAR(with.toneDb, without.toneDb, 1.5);
}

INSTANTIATE_TEST_SUITE_P(Servers, EchoRemoval, ::testing::Values(Kind::PulseAudio, Kind::PipeWire),
    [](const ::testing::TestParamInfo<Kind>& kind) { return std::string(SoundServer::name(kind.param)); });

} // namespace
