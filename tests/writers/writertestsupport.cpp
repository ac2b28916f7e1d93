/*
 * Makes test tones, feeds them to a writer and measures the result with libsndfile, ffprobe and
 * ffmpeg instead of the project's own code. probe() supplies the stream facts that the tag, peak
 * and ffmpeg decoding helpers build on, and the tone functions then work on the decoded samples. A
 * tool that is absent or fails shows in the returned value, not as an exception. FileSizeLimit
 * stands apart: it changes settings of the whole process and puts them back when destroyed.
 */
#include "writertestsupport.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>

#include <sndfile.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <numbers>
#include <sys/resource.h>

namespace aurevant {

WriterContext contextFor(std::uint32_t rate)
{
    WriterContext context;
    context.format = makePcmFormat(rate, 2);
    return context;
}

// Every call starts at phase zero, so tones joined block by block jump at the seams unless a block
// holds whole cycles. The amplitude must stay within 1 to fit 16 bits; 0.5 peaks at about 16384.
std::vector<std::int16_t> stereoTone(
    std::uint32_t rate, double seconds, double leftHz, double rightHz, double amplitude)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<std::int16_t> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double left = amplitude * std::sin(2 * std::numbers::pi * leftHz * t);
        const double right = amplitude * std::sin(2 * std::numbers::pi * rightHz * t);
        samples[2 * i] = static_cast<std::int16_t>(std::lround(32767.0 * left));
        samples[2 * i + 1] = static_cast<std::int16_t>(std::lround(32767.0 * right));
    }
    return samples;
}

std::int64_t feed(AudioWriter& writer, const std::vector<std::int16_t>& samples, std::uint32_t rate)
{
    // Counted in samples, two per frame, so a block never splits a frame: 48000 Hz gives 9600
    // samples, or 19200 bytes. The minimum of 2 keeps the loop moving at rates below 10 Hz.
    const std::size_t blockSamples = std::max<std::size_t>(2, (rate / 10) * 2);
    std::int64_t total = 0;
    for (std::size_t at = 0; at < samples.size(); at += blockSamples) {
        const std::size_t count = std::min(blockSamples, samples.size() - at);
        // Leaves the writer unfinished; audio it still buffers is not in the total.
        total += writer.write(samples.data() + at, static_cast<int>(count * 2));
    }
    return total;
}

ToolResult runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolResult result;
    // The exit code keeps its default of -1 here, so a missing tool fails a check for 0.
    if (!process.waitForStarted(-1)) {
        result.output = program + QStringLiteral(" did not start");
        return result;
    }
    process.waitForFinished(-1);
    result.output = QString::fromLocal8Bit(process.readAll());
    // After a crash the process's exit code means nothing, so -1 stands in for it.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// Reads standard output alone, since error text mixed in would break the JSON. Lookups on the
// empty object returned on failure simply yield empty values, so callers can chain them.
QJsonObject probe(const QString& path, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
        QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-of"), QStringLiteral("json")}
            << arguments << path);
    if (!process.waitForStarted(-1))
        return {};
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

QVariantMap probeTags(const QString& path)
{
    const QJsonObject probed = probe(path, {QStringLiteral("-show_format"), QStringLiteral("-show_streams")});
    QVariantMap tags;
    const auto take = [&tags](const QJsonObject& object) {
        const QJsonObject list = object.value(QLatin1String("tags")).toObject();
        for (auto it = list.begin(); it != list.end(); ++it)
            tags.insert(it.key().toUpper(), it.value().toVariant());
    };
    // The container goes first, so a stream tag of the same name replaces the container's.
    // Capitals make "title" and "TITLE" one key.
    take(probed.value(QLatin1String("format")).toObject());
    for (const QJsonValue& stream : probed.value(QLatin1String("streams")).toArray())
        take(stream.toObject());
    return tags;
}

TruePeaks ffmpegTruePeaks(const QString& path)
{
    // Runs the file through one filter chain, discards the audio and keeps the last match in the
    // log, because a filter may print its figure repeatedly as the file goes by. NaN marks a
    // failed run or no match, and it fails any ordinary threshold comparison.
    const auto run = [&path](const QString& filters, const QString& pattern) {
        const ToolResult result = runTool(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), path,
                QStringLiteral("-af"), filters, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        QRegularExpressionMatchIterator matches = QRegularExpression(pattern).globalMatch(result.output);
        QString last;
        while (matches.hasNext())
            last = matches.next().captured(1);
        return result.exitCode == 0 && !last.isEmpty() ? last.toDouble() : std::nan("");
    };
    const int rate = probe(path, {QStringLiteral("-show_streams")})
                         .value(QLatin1String("streams"))
                         .toArray()
                         .first()
                         .toObject()
                         .value(QLatin1String("sample_rate"))
                         .toString()
                         .toInt();
    TruePeaks peaks;
    // This filter's metadata is a linear peak, so it is converted: 0.5 becomes about -6.02 dB. NaN
    // passes through unchanged.
    peaks.ebur128Db = 20 *
        std::log10(run(QStringLiteral("ebur128=peak=true:metadata=1,ametadata=mode=print:key=lavfi.r128.true_peak"),
            QStringLiteral("lavfi\\.r128\\.true_peak=([0-9.]+)")));
    // Already in dB. Samples are kept as doubles so that peaks above full scale survive the
    // resampling, and turning off the per-channel figures leaves the overall one to match. Digital
    // silence prints "-inf", which the pattern rejects, giving NaN.
    peaks.soxrDb =
        run(QStringLiteral("aresample=osr=%1:resampler=soxr,aformat=sample_fmts=dbl,astats=measure_perchannel=none")
                .arg(4 * rate),
            QStringLiteral("Peak level dB: ([-+]?[0-9.]+)"));
    return peaks;
}

Decoded decodeWithSndfile(const QString& path)
{
    Decoded decoded;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFileInfo(path).absoluteFilePath().toLocal8Bit().constData(), SFM_READ, &info);
    if (!file) {
        // No handle exists after a failed open, so the library's global error is asked for.
        decoded.error = QString::fromLocal8Bit(sf_strerror(nullptr));
        return decoded;
    }
    decoded.channels = info.channels;
    decoded.rate = info.samplerate;
    std::vector<float> chunk(4096 * static_cast<std::size_t>(info.channels));
    sf_count_t got;
    while ((got = sf_readf_float(file, chunk.data(), 4096)) > 0)
        decoded.samples.insert(decoded.samples.end(), chunk.begin(), chunk.begin() + got * info.channels);
    // The read loop ends the same way at the end of the file and on an error; only sf_error tells
    // them apart, and it needs the handle still open. Samples read before an error are kept.
    decoded.ok = sf_error(file) == SF_ERR_NO_ERROR;
    if (!decoded.ok)
        decoded.error = QString::fromLocal8Bit(sf_strerror(file));
    sf_close(file);
    return decoded;
}

Decoded decodeWithFfmpeg(const QString& path)
{
    Decoded decoded;
    const QJsonArray streams = probe(path, {QStringLiteral("-show_streams")}).value(QLatin1String("streams")).toArray();
    if (streams.isEmpty()) {
        decoded.error = QStringLiteral("ffprobe finds no stream");
        return decoded;
    }
    decoded.rate = streams.first().toObject().value(QLatin1String("sample_rate")).toString().toInt();
    // Matches the "-ac 2" below, which makes ffmpeg deliver two channels whatever the file has.
    decoded.channels = 2;
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-ac"),
            QStringLiteral("2"), QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")});
    if (!process.waitForStarted(-1)) {
        decoded.error = QStringLiteral("ffmpeg did not start");
        return decoded;
    }
    QByteArray bytes;
    // Collects output as it arrives; the read after the process ends picks up what is left.
    while (process.waitForReadyRead(-1))
        bytes += process.readAllStandardOutput();
    process.waitForFinished(-1);
    bytes += process.readAllStandardOutput();
    decoded.error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // At this log level ffmpeg prints only errors, so any text on its error channel counts as a
    // failure even with exit code 0.
    decoded.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && decoded.error.isEmpty();
    decoded.samples.resize(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    // The bytes are little-endian floats copied as they are, which relies on a little-endian host.
    // An incomplete float at the end is dropped by the division above.
    std::memcpy(decoded.samples.data(), bytes.constData(), decoded.samples.size() * sizeof(float));
    return decoded;
}

// Counts the cycles between the first and last rising zero crossing, so partial cycles at the
// edges do not matter: 100 cycles over 4800 frames at 48000 Hz give 1000 Hz. Fewer than two
// crossings give 0.
double toneFrequency(const Decoded& decoded, int channel, std::size_t begin, std::size_t end)
{
    const auto at = [&](std::size_t frame) {
        return static_cast<double>(
            decoded.samples[frame * static_cast<std::size_t>(decoded.channels) + static_cast<std::size_t>(channel)]);
    };
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const double a = at(i - 1);
        const double b = at(i);
        if (a < 0 && b >= 0) {
            // Places the crossing between two frames by a straight line: from -0.25 to 0.75 it
            // lies 0.25 of a frame after the first.
            const double when = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0)
                first = when;
            else
                ++crossings;
            last = when;
        }
    }
    if (crossings == 0)
        return 0;
    return crossings * decoded.rate / (last - first);
}

// The range must not be empty, as the sum is divided by its length. A sine of amplitude 0.5 gives
// about 0.354.
double toneRms(const Decoded& decoded, int channel, std::size_t begin, std::size_t end)
{
    double sum = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const double v =
            decoded.samples[i * static_cast<std::size_t>(decoded.channels) + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return std::sqrt(sum / static_cast<double>(end - begin));
}

// Affects the whole process, and child processes started meanwhile inherit it. Only the soft limit
// is lowered; the hard one stays, so the old value can be set again without privileges.
FileSizeLimit::FileSizeLimit(std::uint64_t bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_softLimit = limit.rlim_cur;
    // Ignored before the limit drops, because the signal's default action ends the process.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// Undoes the steps in reverse: the limit rises before the old handler returns, so no write can
// meet the low limit with the signal active. Nested limits must end in the opposite order to their
// creation.
FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_softLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_previousHandler);
}

// A fresh QFileInfo asks the disk each time, so a growing file gives its current size; a missing
// file gives 0.
std::uint64_t fileSize(const QString& path)
{
    return static_cast<std::uint64_t>(QFileInfo(path).size());
}

} // namespace aurevant
