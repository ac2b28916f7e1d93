// Saving the replay buffer on a full disk (the file size limit: the real writers fail with a real
// error): the answer gives the reason and nothing half written stays behind.
#include "recording/replaybuffer.h"
#include "recording/replaysaver.h"
#include "writers/codectable.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/resource.h>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;

// The file size limit for this process until the end of the scope; writing past it fails with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_previous;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = nullptr;
};

// Five seconds of a tone with a little noise, kept as the recorder keeps it.
ReplayClip fiveSeconds()
{
    const WaveFormat format = makePcmFormat(kRate, 2);
    ReplayBuffer buffer;
    EXPECT_TRUE(buffer.setLength(60, format));
    std::vector<std::int16_t> block(kRate / 10 * 2);
    std::uint32_t seed = 1;
    for (int b = 0; b < 50; ++b) {
        for (std::size_t i = 0; i < block.size(); i += 2) {
            seed = seed * 1664525u + 1013904223u;
            block[i] = static_cast<std::int16_t>(static_cast<int>(seed >> 20) - 2048 + (i % 200 < 100 ? 6000 : -6000));
            block[i + 1] = block[i];
        }
        buffer.keep(block.data(), static_cast<int>(block.size() * 2));
    }
    return buffer.clip(5 * kRate);
}

TEST(ReplaySaver, AFullDiskLeavesNoFileAndTellsWhy)
{
    const ReplayClip clip = fiveSeconds();
    ASSERT_GT(clip.frames, 4 * kRate);
    const struct {
        int codec;
        rlim_t limit; // bytes the disk still takes
    } cases[] = {
        {kCodecFlac, 0},
        {kCodecFlac, 30000},
        {kCodecWav, 0},
        {kCodecWav, 30000},
        {kCodecMp3, 0},
        {kCodecMp3, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(codecInfo(c.codec).extension.toLatin1().constData()) + " within " +
            std::to_string(c.limit) + " bytes");
        QTemporaryDir dir;
        ReplayRequest request;
        request.clip = clip;
        request.codec = c.codec;
        request.path = dir.filePath(QStringLiteral("replay.") + codecInfo(c.codec).extension);
        request.context.format = clip.format;
        ReplaySaved saved;
        {
            const FileSizeLimit limit(c.limit);
            saved = writeReplay(request);
        }
        EXPECT_FALSE(saved.saved);
        EXPECT_TRUE(saved.error.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << saved.error.toStdString();
        const QStringList left = QDir(dir.path()).entryList(QDir::Files);
        EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
    }
}

// Room enough: the same save is a whole file, so nothing above removes a good one.
TEST(ReplaySaver, WithRoomTheFileIsKept)
{
    const ReplayClip clip = fiveSeconds();
    for (const int codec : {kCodecFlac, kCodecWav}) {
        QTemporaryDir dir;
        ReplayRequest request;
        request.clip = clip;
        request.codec = codec;
        request.path = dir.filePath(QStringLiteral("replay.") + codecInfo(codec).extension);
        request.context.format = clip.format;
        const ReplaySaved saved = writeReplay(request);
        EXPECT_TRUE(saved.saved) << saved.error.toStdString();
        EXPECT_EQ(saved.path, request.path);
        EXPECT_GT(QFileInfo(request.path).size(), 10000);
    }
}

} // namespace
