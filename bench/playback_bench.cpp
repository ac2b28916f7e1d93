// The player against a real sound server (run through playback-bench.sh):
//   playback_bench play <file> <seconds>   plays with the window's refresh and spectrum running, for CPU
//   playback_bench stream <file> <seconds> plays through the stream alone, as mpg123 plays, for CPU
//   playback_bench start <file> <runs>     time from Play to the first sample at the sink's monitor
#include "controls/spectrumdisplay.h"
#include "controls/vumeter.h"
#include "mainwindow/visualrefresh.h"
#include "playback/playbackcontroller.h"
#include "playback/playbackview.h"
#include "recording/recordingcontroller.h"
#include "settings/config.h"
#include "support/fakes.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <thread>
#include <vector>

using namespace aurevant;

namespace {

// CPU time and wake-ups of each of the process's threads, from /proc (schedstat counts in
// nanoseconds, where stat's ticks would be too coarse for a thread that runs a few ms a second).
struct ThreadCost {
    QString name;
    double cpuSeconds = 0.0;
    long long wakeUps = 0; // voluntary context switches
    long long preempted = 0;
};

QByteArray readProcFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::map<int, ThreadCost> threadCosts()
{
    std::map<int, ThreadCost> costs;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadCost cost;
        cost.name = QString::fromLocal8Bit(readProcFile(tasks.filePath(task + QStringLiteral("/comm"))).trimmed());
        cost.cpuSeconds =
            readProcFile(tasks.filePath(task + QStringLiteral("/schedstat"))).split(' ').value(0).toDouble() / 1e9;
        for (const QByteArray& entry : readProcFile(tasks.filePath(task + QStringLiteral("/status"))).split('\n')) {
            if (entry.startsWith("voluntary_ctxt_switches:"))
                cost.wakeUps = entry.mid(entry.indexOf(':') + 1).trimmed().toLongLong();
            else if (entry.startsWith("nonvoluntary_ctxt_switches:"))
                cost.preempted = entry.mid(entry.indexOf(':') + 1).trimmed().toLongLong();
        }
        costs[task.toInt()] = cost;
    }
    return costs;
}

// Runs the event loop for `seconds` and prints what each thread spent from the first second on,
// once the stream has connected: the process's start is left out.
void runMeasured(int seconds)
{
    std::map<int, ThreadCost> before;
    QElapsedTimer measured;
    QTimer::singleShot(1000, Qt::PreciseTimer, qApp, [&] {
        before = threadCosts();
        measured.start();
    });
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, qApp, [&] {
        const std::map<int, ThreadCost> after = threadCosts();
        const double elapsed = static_cast<double>(measured.nsecsElapsed()) / 1e9;
        std::printf("while playing, %.2f s (thread: CPU ms, %% of a core, wake-ups/s, preempted/s):\n", elapsed);
        double total = 0.0;
        for (const auto& [tid, cost] : after) {
            const auto earlier = before.find(tid);
            const ThreadCost start = earlier == before.end() ? ThreadCost{} : earlier->second;
            const double cpu = cost.cpuSeconds - start.cpuSeconds;
            total += cpu;
            std::printf("  %-16s %8.1f %6.3f %8.1f %8.1f\n", qPrintable(cost.name), cpu * 1000.0, 100.0 * cpu / elapsed,
                static_cast<double>(cost.wakeUps - start.wakeUps) / elapsed,
                static_cast<double>(cost.preempted - start.preempted) / elapsed);
        }
        std::printf("  %-16s %8.1f %6.3f\n", "all", total * 1000.0, 100.0 * total / elapsed);
        QCoreApplication::quit();
    });
    QApplication::exec();
}

struct NoDisplay final : PlaybackView {
    QString askOpenFileName(const QString&, const QString&) override { return {}; }
    void resetPlaybackDisplay(bool) override { }
};

int play(const QString& path, int seconds)
{
    Config config;
    config.playbackVolume = 100;
    FakeClock clock;
    FakeRecordingView view;
    RecordedMessages messages;
    NoDisplay display;
    RecordingController recorder(config, view, messages, clock);
    PlaybackHost host;
    host.lastFile = [&recorder] { return recorder.lastFile(); };
    host.setLastFile = [&recorder](const QString& file) { recorder.setLastFile(file); };
    host.recordingFile = [&recorder] { return recorder.currentFile(); };
    PlaybackController playback(config, std::move(host), display, messages);
    SpectrumDisplay spectrum;
    spectrum.show();
    VuMeter meter;
    meter.show();
    VisualRefresh::Targets targets;
    targets.spectrum = &spectrum;
    targets.meter = &meter;
    VisualRefresh refresh(config, std::move(targets));
    refresh.setRecorder(&recorder);
    refresh.setPlayback(&playback);
    refresh.start();
    if (!playback.playFile(path)) {
        std::fprintf(stderr, "cannot play %s\n", qPrintable(path));
        return 1;
    }
    runMeasured(seconds);
    std::printf("frames drawn: %d, playing: %d\n", spectrum.picture().framesDrawn(),
        playback.stream() && playback.stream()->isActive());
    return 0;
}

// The stream alone, as a command-line player plays a file: no window, no refresh.
int playStream(const QString& path, int seconds)
{
    QObject receiver;
    PlaybackStream stream(1, path, 1.0f, {&receiver, {}, {}});
    stream.play();
    runMeasured(seconds);
    std::printf("playing: %d, position %.1f s\n", stream.isActive(), stream.bytesToSeconds(stream.position()));
    return 0;
}

std::int64_t nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Median time from constructing and starting a stream to the first loud sample at the monitor.
int start(const QString& path, int runs)
{
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<std::uint32_t>(-1);
    attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(5000, &spec));
    int error = 0;
    pa_simple* monitor = pa_simple_new(
        nullptr, "start bench", PA_STREAM_RECORD, "speakers.monitor", "monitor", &spec, nullptr, &attributes, &error);
    if (!monitor) {
        std::fprintf(stderr, "monitor: %s\n", pa_strerror(error));
        return 1;
    }
    std::atomic<std::int64_t> heardAt{0};
    std::atomic<bool> quit{false};
    std::thread reader([&] {
        std::vector<std::int16_t> chunk(480);
        while (!quit) {
            if (pa_simple_read(monitor, chunk.data(), chunk.size() * 2, &error) < 0)
                return;
            if (heardAt == 0 &&
                std::any_of(chunk.begin(), chunk.end(), [](std::int16_t s) { return std::abs(s) > 1000; }))
                heardAt = nowUs();
        }
    });
    std::vector<double> latencies;
    QObject receiver;
    for (int run = 0; run < runs; ++run) {
        // An idle null sink has rendered up to two seconds ahead, and what its monitor passes on
        // comes that late until the monitor's own stream runs at its pace. In the program the
        // capture of the monitor runs long before anything is played; here it settles first.
        QThread::msleep(run == 0 ? 3000 : 300);
        heardAt = 0;
        const std::int64_t pressed = nowUs();
        PlaybackStream stream(static_cast<PlaybackStream::Id>(run + 1), path, 1.0f, {&receiver, {}, {}});
        stream.play();
        while (heardAt == 0 && nowUs() - pressed < 3000000)
            QThread::msleep(1);
        if (heardAt != 0)
            latencies.push_back(static_cast<double>(heardAt - pressed) / 1000.0);
    }
    quit = true;
    reader.join();
    pa_simple_free(monitor);
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty())
        return 1;
    std::printf("start of playback over %zu runs: median %.1f ms, min %.1f ms, max %.1f ms\n", latencies.size(),
        latencies[latencies.size() / 2], latencies.front(), latencies.back());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString what = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int count = std::atoi(argv[3]);
    if (what == QLatin1String("play"))
        return play(path, count);
    if (what == QLatin1String("stream"))
        return playStream(path, count);
    return start(path, count);
}
