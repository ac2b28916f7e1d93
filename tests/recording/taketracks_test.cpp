// A mix that keeps each source in a file of its own: beside every file of the take, one of the
// computer's side and one of the microphone's, which the rules (VOX with its pre-roll and
// post-roll, time splits, the too-short delete) treat as they treat the mixed file, frame for
// frame. Files read back with libsndfile.
#include "audio/audioring.h"
#include "audio/trackring.h"
#include "audio/wakeupsignal.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/audiofile.h"
#include "support/fakes.h"
#include "writers/codectable.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
constexpr int kFramesPerBlock = kRate / 10;
constexpr std::int16_t kThreshold = 1000;

enum class Level { Silent, Soft, Loud };

class TakeTracksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        config.outputFolder = dir.path();
        config.programFolder = dir.path() + QLatin1Char('/');
        config.codec = kCodecFlac;
        config.autoName = false;
        config.threshold = kThreshold;
        config.source.kind = SourceChoice::Kind::OutputAndInput;
        config.source.separateTracks = true;
        recorder.setRecordingFormat(makePcmFormat(kRate, 2));
        recorder.setCaptureState(&capture);
        recorder.attachCapture(ring, wakeUp, tracks);
        tracks->prepare(std::size_t{kRate} * 60, kFramesPerBlock);
        recorder.waitForRecorder();
    }

    // One block as the capture writes it: the sides first, then their sum into the mix's ring.
    // Every frame's sides differ from its neighbours', so a side one frame off shows.
    void block(Level level)
    {
        std::vector<std::int16_t> output(kFramesPerBlock * 2);
        std::vector<std::int16_t> input(kFramesPerBlock * 2);
        std::vector<std::int16_t> mix(kFramesPerBlock * 2);
        for (int i = 0; i < kFramesPerBlock; ++i, ++nextFrame) {
            const int soft = level == Level::Soft ? 1 : 0;
            const int loud = level == Level::Loud ? 1 : 0;
            output[2 * i] =
                static_cast<std::int16_t>(soft * (1 + nextFrame % 300) + loud * (kThreshold + nextFrame % 3000));
            output[2 * i + 1] = static_cast<std::int16_t>(-output[2 * i]);
            input[2 * i] = static_cast<std::int16_t>((soft + loud) * (1 + nextFrame * 7 % 400));
            input[2 * i + 1] = static_cast<std::int16_t>((soft + loud) * (nextFrame * 13 % 500));
            mix[2 * i] = static_cast<std::int16_t>(output[2 * i] + input[2 * i]);
            mix[2 * i + 1] = static_cast<std::int16_t>(output[2 * i + 1] + input[2 * i + 1]);
        }
        tracks->write(ring->writtenBytes(), 4, output.data(), input.data(), kFramesPerBlock);
        ring->write(mix.data(), mix.size() * 2, 0);
        wakeUp->notify();
        recorder.waitForRecorder();
    }
    void blocks(int count, Level level)
    {
        for (int i = 0; i < count; ++i)
            block(level);
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

    // The take's file and its two sides: the same length, and the mix the sum of the sides in
    // every frame. The length in frames.
    std::int64_t checkTriple(const QString& name)
    {
        SCOPED_TRACE(name.toStdString());
        const QFileInfo info(path(name));
        const QString base = info.completeBaseName();
        const DecodedAudio mix = decodeAudioFile(path(name));
        const DecodedAudio computer = decodeAudioFile(path(base + QStringLiteral(" (computer).flac")));
        const DecodedAudio microphone = decodeAudioFile(path(base + QStringLiteral(" (microphone).flac")));
        EXPECT_TRUE(mix.opened && computer.opened && microphone.opened);
        EXPECT_EQ(computer.frames(), mix.frames());
        EXPECT_EQ(microphone.frames(), mix.frames());
        if (computer.samples.size() != mix.samples.size() || microphone.samples.size() != mix.samples.size())
            return -1;
        for (std::size_t i = 0; i < mix.samples.size(); ++i) {
            if (mix.samples[i] != computer.samples[i] + microphone.samples[i]) {
                ADD_FAILURE() << "frame " << i / 2 << " of the sides is not that of the mix";
                break;
            }
        }
        return mix.frames();
    }

    QTemporaryDir dir;
    Config config;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    FakeCaptureState capture;
    RecordingController recorder{config, view, messages, clock};
    std::shared_ptr<AudioRing> ring = std::make_shared<AudioRing>(std::size_t{kRate} * 4 * 60);
    std::shared_ptr<WakeUpSignal> wakeUp = std::make_shared<WakeUpSignal>();
    std::shared_ptr<TrackRing> tracks = std::make_shared<TrackRing>();
    int nextFrame = 0;
};

} // namespace

TEST_F(TakeTracksTest, EachFileOfATakeHasItsSidesBesideIt)
{
    config.splitByTime = true;
    config.splitSeconds = 1;
    view.saveAnswers.push_back(path(QStringLiteral("call.flac")));
    recorder.start();
    recorder.waitForRecorder();
    blocks(25, Level::Loud);
    recorder.stop();
    recorder.waitForRecorder();

    EXPECT_EQ(files(),
        (QStringList{"call (computer).flac", "call (microphone).flac", "call.flac", "call_part1 (computer).flac",
            "call_part1 (microphone).flac", "call_part1.flac"}));
    EXPECT_EQ(checkTriple(QStringLiteral("call.flac")) + checkTriple(QStringLiteral("call_part1.flac")),
        25 * kFramesPerBlock);
    EXPECT_TRUE(messages.shown.empty());
}

// VOX keeps the soft onset before a passage and the post-roll after it, for the sides as for the
// mix; a passage too short goes with its sides.
TEST_F(TakeTracksTest, VoxPassagesKeepTheirSidesAndAShortOneTakesThemAlong)
{
    config.vox = true;
    config.preRollMs = 300;
    config.postRollMs = 500;
    config.silenceSeconds = 1;
    config.deleteShortTracks = true;
    config.shortestTrackSeconds = 2;
    config.expression = QStringLiteral("call-NUM");
    recorder.start();
    recorder.waitForRecorder();

    blocks(5, Level::Soft);
    blocks(30, Level::Loud);
    blocks(3, Level::Silent);
    blocks(4, Level::Soft);
    blocks(10, Level::Loud);
    blocks(11, Level::Silent);
    ASSERT_EQ(files().size(), 3u);
    // Pre-roll, the passage with the quiet blocks it held and let go when sound came back, the
    // post-roll.
    EXPECT_EQ(checkTriple(QStringLiteral("call-100.flac")), (3 + 30 + 7 + 10 + 5) * kFramesPerBlock);

    blocks(5, Level::Loud);
    blocks(11, Level::Silent);
    EXPECT_EQ(files().size(), 3u) << "a passage shorter than the shortest track goes with its sides";
    recorder.stop();
    recorder.waitForRecorder();
}

// Without the setting, or for a source that is no mix, the take has its one file.
TEST_F(TakeTracksTest, OnlyAMixThatKeepsTracksWritesThem)
{
    const struct {
        SourceChoice::Kind kind;
        bool separateTracks;
    } cases[] = {{SourceChoice::Kind::OutputAndInput, false}, {SourceChoice::Kind::Output, true}};
    int take = 0;
    for (const auto& c : cases) {
        config.source.kind = c.kind;
        config.source.separateTracks = c.separateTracks;
        const QString name = QStringLiteral("take%1.flac").arg(++take);
        view.saveAnswers.push_back(path(name));
        recorder.start();
        recorder.waitForRecorder();
        blocks(3, Level::Loud);
        recorder.stop();
        recorder.waitForRecorder();
        EXPECT_TRUE(files().contains(name));
    }
    EXPECT_EQ(files(), (QStringList{"take1.flac", "take2.flac"}));
}
