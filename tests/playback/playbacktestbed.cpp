/*
 * Plumbing for playback tests: event-serving waits, a repeatable test signal, an audio file
 * writer, a private sound server with a recorder on its sink, and a search that finds the signal
 * in what was recorded. The waits all go through pumpUntil, so Qt events keep running in the test
 * thread while a test waits. The recorder writes to monitor.raw in the bed's temporary folder, and
 * that file's size serves as the clock for the audio recorded. startMonitor must come before
 * waitForMonitorFrames and stopMonitor, whose samples can then go to alignment.
 */
#include "playbacktestbed.h"

#include "playback/playbackstream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sndfile.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace aurevant {

bool pumpUntil(const std::function<bool()>& done, int guardMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The guard is looked at only after done() has failed, so a condition that already holds
        // succeeds even with a guard of 0.
        if (timer.elapsed() > guardMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

void pumpFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    // The default guard of pumpUntil applies here too, so a wait ends after about 20 seconds at
    // the latest.
    pumpUntil([&] { return timer.elapsed() >= ms; });
}

std::int64_t settledPosition(const PlaybackStream& stream)
{
    std::int64_t last = stream.position();
    QElapsedTimer still;
    still.start();
    pumpUntil([&] {
        if (const std::int64_t now = stream.position(); now != last) {
            last = now;
            still.restart();
        }
        // Each change of position restarts the 100 ms of stillness; if the position never rests,
        // the guard ends the wait and the last value seen is returned.
        return still.elapsed() >= 100;
    });
    return last;
}

std::vector<std::int16_t> makeMusic(int frames, int channels, int rate)
{
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    std::uint32_t state = 12345;
    for (int f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        for (int c = 0; c < channels; ++c) {
            // Unsigned arithmetic wraps, which gives the same sequence on every run. The noise
            // lies in -1000..1000, so with tones of 6000 and 3000 the sum stays within 10000 and
            // fits 16 bits. The tones alone repeat every 100 ms; the noise makes each stretch
            // distinct for alignment.
            state = state * 1664525u + 1013904223u;
            const double noise = static_cast<double>(static_cast<int>(state >> 16) % 2001 - 1000);
            const double tone =
                6000.0 * std::sin(2 * M_PI * (330.0 + 110.0 * c) * t) + 3000.0 * std::sin(2 * M_PI * 1250.0 * t + c);
            samples[static_cast<std::size_t>(f) * channels + c] = static_cast<std::int16_t>(std::lround(tone + noise));
        }
    }
    return samples;
}

bool writeAudio(const QString& path, int format, int rate, int channels, const std::vector<std::int16_t>& samples)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    const bool written = sf_writef_short(file, samples.data(), frames) == frames;
    // sf_close comes first in the condition so that the file is closed even after a short write.
    return sf_close(file) == 0 && written;
}

PlaybackTestBed::PlaybackTestBed(int rate, int channels, SoundServer::Kind kind)
    : m_server(kind), m_rate(rate), m_channels(channels)
{
    if (!m_server.start() || !m_server.addSink(QStringLiteral("speakers"), QStringLiteral("Speakers"), rate, channels))
        m_error = m_server.error();
}

bool PlaybackTestBed::startMonitor()
{
    m_monitor = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points parec at the private server instead of the user's own.
    environment.insert(QStringLiteral("PULSE_SERVER"), QString::fromStdString(m_server.address()));
    m_monitor->setProcessEnvironment(environment);
    // Straight into a file: a pipe nobody reads at once would stall the recorder and lose samples.
    m_monitor->setStandardOutputFile(path(QStringLiteral("monitor.raw")));
    m_monitor->start(QStringLiteral("parec"),
        {QStringLiteral("--device=speakers.monitor"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=%1").arg(m_rate), QStringLiteral("--channels=%1").arg(m_channels),
            QStringLiteral("--channel-map=") + SoundServer::channelMap(m_channels), QStringLiteral("--raw"),
            QStringLiteral("--latency-msec=20")});
    if (!m_monitor->waitForStarted(5000))
        return false;
    // Recording has begun once the sink's silence arrives.
    const QString recorded = path(QStringLiteral("monitor.raw"));
    return pumpUntil([&] { return QFileInfo(recorded).size() >= 16384; }, 10000);
}

bool PlaybackTestBed::waitForMonitorFrames(int frames)
{
    const QString recorded = path(QStringLiteral("monitor.raw"));
    // Two bytes per sample: 44100 stereo frames add 176400 bytes. The 64-bit product avoids int
    // overflow.
    const qint64 target = QFileInfo(recorded).size() + qint64{frames} * m_channels * 2;
    return pumpUntil([&] { return QFileInfo(recorded).size() >= target; });
}

std::vector<std::int16_t> PlaybackTestBed::stopMonitor()
{
    m_monitor->terminate();
    // The recorder must have exited before the file is read, or its last samples could be missing.
    m_monitor->waitForFinished(5000);
    QFile file(path(QStringLiteral("monitor.raw")));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / sizeof(std::int16_t));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(std::int16_t));
    return samples;
}

std::int64_t alignment(
    const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& expected, int channels)
{
    constexpr std::int64_t kProbe = 256;
    const std::int64_t expectedFrames = static_cast<std::int64_t>(expected.size()) / channels;
    const std::int64_t recordedFrames = static_cast<std::int64_t>(recorded.size()) / channels;
    const std::int64_t from = expectedFrames / 2;
    // Fewer than 511 expected frames leave no room for the probe after the middle.
    if (from + kProbe > expectedFrames)
        return INT64_MIN;
    for (std::int64_t at = 0; at + kProbe <= recordedFrames; ++at) {
        bool match = true;
        for (std::int64_t i = 0; i < kProbe * channels && match; ++i)
            match = std::abs(recorded[static_cast<std::size_t>(at * channels + i)] -
                        expected[static_cast<std::size_t>(from * channels + i)]) <= 1;
        // The first match wins. With 1000 expected frames the probe starts at 500, so a match at
        // 2500 gives 2000, and one at 100 gives -400: the recording began after frame 0.
        if (match)
            return at - from;
    }
    return INT64_MIN;
}

} // namespace aurevant
