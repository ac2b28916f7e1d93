// The player against a real sound server (run through playback-bench.sh):
//   playback_bench play <file> <seconds>   plays with the window's refresh and spectrum running, for CPU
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
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace aurevant;

namespace {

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
    QTimer::singleShot(seconds * 1000, qApp, &QCoreApplication::quit);
    QApplication::exec();
    std::printf("frames drawn: %d, playing: %d\n", spectrum.picture().framesDrawn(),
        playback.stream() && playback.stream()->isActive());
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
    return what == QLatin1String("play") ? play(path, count) : start(path, count);
}
