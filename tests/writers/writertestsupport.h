#pragma once

#include "writers/audiowriter.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <vector>

namespace aurevant {

// What the writer tests share: synthetic signals, feeding a writer in capture-sized blocks,
// independent decoders and tools, and a file size limit that makes the disk "full".

WriterContext contextFor(std::uint32_t rate);

// Interleaved stereo 16-bit sine tones, left and right at their own frequencies.
std::vector<std::int16_t> stereoTone(
    std::uint32_t rate, double seconds, double leftHz, double rightHz, double amplitude);

// Hands the samples to the writer in blocks of about 100 ms; returns the sum of the results.
std::int64_t feed(AudioWriter& writer, const std::vector<std::int16_t>& samples, std::uint32_t rate);

struct ToolResult {
    int exitCode = -1;
    QString output; // stdout and stderr together
};
ToolResult runTool(const QString& program, const QStringList& arguments);
// ffprobe's JSON answer for the file with these -show_... arguments; empty when it fails.
QJsonObject probe(const QString& path, const QStringList& arguments);
// The file's tags as ffprobe reads them, from the container and the streams, names in capitals.
QVariantMap probeTags(const QString& path);
// The true peak of the file decoded by ffmpeg, in dBFS (NaN when it cannot be measured): as its
// ebur128 filter measures it, and as the largest sample after resampling it four times over with soxr.
struct TruePeaks {
    double ebur128Db = 0;
    double soxrDb = 0;
};
TruePeaks ffmpegTruePeaks(const QString& path);

struct Decoded {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples; // interleaved, full scale 1.0
    bool ok = false;
    QString error;
};
// Decodes with libsndfile.
Decoded decodeWithSndfile(const QString& path);
// Decodes with ffmpeg to interleaved stereo floats at the file's rate, as players built on
// libavcodec hear it (an MP3's encoder delay and padding left out where its Info frame tells them).
Decoded decodeWithFfmpeg(const QString& path);

// Frequency by interpolated zero crossings, and RMS, of one channel over [begin, end) frames.
double toneFrequency(const Decoded& decoded, int channel, std::size_t begin, std::size_t end);
double toneRms(const Decoded& decoded, int channel, std::size_t begin, std::size_t end);

// Keeps the files this process writes below a size while it lives, as a full disk would; a
// write beyond it fails with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    std::uint64_t m_softLimit;
    void (*m_previousHandler)(int);
};

std::uint64_t fileSize(const QString& path);

} // namespace aurevant
