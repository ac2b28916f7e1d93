// Listing a folder of 2,000 recordings in the recording browser: how soon the first rows show,
// how long the complete listing takes (tags and durations read), and the longest time the
// window's thread went without handling its events meanwhile. The recordings are made once by the
// program's own writers, 500 of each format, each tagged. Run with QT_QPA_PLATFORM=offscreen.
#include "base/messages.h"
#include "browser/audiotag.h"
#include "browser/folderscanner.h"
#include "browser/recordingbrowser.h"
#include "settings/config.h"
#include "writers/audiowriter.h"
#include "writers/codectable.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kFiles = 2000;
constexpr std::uint32_t kRate = 44100;

// Builds the recordings on the first call and hands back the same directory afterwards, so all
// benchmarks here read identical files. The static QTemporaryDir deletes them when the process
// ends.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (made)
        return dir;
    made = true;
    std::vector<std::int16_t> tone(static_cast<std::size_t>(kRate) * 2 * 3); // 3 s
    // i / 2 gives both samples of a frame the same value, so left and right match. A step of
    // 0.0627 radians per frame at 44,100 Hz is a tone of about 440 Hz.
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i / 2) * 0.0627));
    WriterContext context;
    context.format = makePcmFormat(kRate, 2);
    for (int codec = 0; codec < kCodecCount; ++codec) {
        const QString original = dir.filePath(QStringLiteral("original.") + codecInfo(codec).extension);
        {
            // The inner scope destroys the writer before the tag is saved, so nothing still holds
            // the file through it while the tag is written.
            std::unique_ptr<AudioWriter> writer = createWriter(codec, original, context);
            // 100 ms of 16-bit stereo: 4,410 frames of 4 bytes are 17,640 bytes. The 529,200 bytes
            // of tone make exactly 30 such blocks; std::min would shorten a last partial one.
            const int block = static_cast<int>(kRate / 10) * 4;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(tone.data());
            const int total = static_cast<int>(tone.size() * sizeof(std::int16_t));
            for (int at = 0; at < total; at += block)
                writer->write(bytes + at, std::min(block, total - at));
            writer->finish();
        }
        AudioTag tag;
        tag.title = QStringLiteral("Evening programme");
        tag.artist = QStringLiteral("Radio");
        saveChangedTag(original, AudioTag(), tag);
        // kFiles has to be a multiple of kCodecCount: a remainder would be dropped here, and the
        // checks for exactly kFiles entries below would then fail.
        for (int copy = 0; copy < kFiles / kCodecCount; ++copy) {
            // The number is padded to four digits, as in "take 0-0007", so names of one codec sort
            // in the order of their copies.
            QFile::copy(original,
                dir.filePath(QStringLiteral("take %1-%2.%3")
                                 .arg(codec)
                                 .arg(copy, 4, 10, QLatin1Char('0'))
                                 .arg(codecInfo(codec).extension)));
        }
        // The original lies in the listed folder too and would be one recording too many for each
        // codec.
        QFile::remove(original);
    }
    return dir;
}

// The longest time the event loop went without running a 1 ms timer: how long the window would
// not have answered input.
class EventLoopGaps {
public:
    // Keeps a reference to the caller's clock, which must outlive this object and be started
    // before start(), since each tick reads it.
    explicit EventLoopGaps(const QElapsedTimer& clock) : m_clock(clock)
    {
        m_ticker.setInterval(1);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            // Ticks at 1, 2, 40 and 41 ms give a longest gap of 38. m_lastTick begins at 0, the
            // clock's own start, so a block before the first tick counts as well.
            m_longest = std::max(m_longest, now - m_lastTick);
            m_lastTick = now;
        });
    }
    void start() { m_ticker.start(); }
    qint64 longest() const { return m_longest; }

private:
    const QElapsedTimer& m_clock;
    QTimer m_ticker;
    qint64 m_lastTick = 0;
    qint64 m_longest = 0;
};

// The window as the user has it: list, sort proxy, tag page.
void browserListsFolder(benchmark::State& state)
{
    const QString path = folder().path();
    Config config;
    config.outputFolder = path;
    SilentMessages messages;
    double firstRowsMs = 0;
    double stallMs = 0;
    for (auto _ : state) {
        // A new browser for each iteration, so that every listing starts without rows. Building
        // and destroying it stay outside the time reported.
        RecordingBrowser browser(config, messages);
        QEventLoop loop;
        QElapsedTimer clock;
        qint64 firstRows = -1;
        EventLoopGaps gaps(clock);
        // Watches the sorted model, not its source, so the time is taken when rows reach the order
        // the list shows. Later insertions leave the first value alone.
        QObject::connect(&browser.sortedModel(), &QAbstractItemModel::rowsInserted, [&] {
            if (firstRows < 0)
                firstRows = clock.elapsed();
        });
        // Connected before the browser is shown. The signal must arrive while loop.exec() runs: a
        // quit() before that has no effect, and the loop would then wait without end.
        QObject::connect(&browser, &RecordingBrowser::listingFinished, &loop, &QEventLoop::quit);
        clock.start();
        gaps.start();
        browser.showAndRaise();
        loop.exec();
        const qint64 whole = clock.nsecsElapsed();
        // UseManualTime() takes this value, in seconds, as the iteration's time: 250,000,000 ns
        // become 0.25.
        state.SetIterationTime(static_cast<double>(whole) / 1e9);
        if (browser.sortedModel().rowCount() != kFiles)
            state.SkipWithError("not every recording was listed");
        firstRowsMs += static_cast<double>(firstRows);
        stallMs = std::max(stallMs, static_cast<double>(gaps.longest()));
    }
    // kAvgIterations divides the sum by the iterations, so five runs of 40 ms each show 40, while
    // the stall stays the worst of all runs.
    state.counters["first_rows_ms"] = benchmark::Counter(firstRowsMs, benchmark::Counter::kAvgIterations);
    state.counters["longest_stall_ms"] = stallMs;
    state.counters["files"] = kFiles;
}
BENCHMARK(browserListsFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading the shown folder again, as after each recording: every row is already there.
void browserRefreshesListedFolder(benchmark::State& state)
{
    Config config;
    config.outputFolder = folder().path();
    SilentMessages messages;
    RecordingBrowser browser(config, messages);
    QEventLoop loop;
    QObject::connect(&browser, &RecordingBrowser::listingFinished, &loop, &QEventLoop::quit);
    // The first listing runs to its end untimed, so the loop below measures only refreshes of rows
    // already present.
    browser.showAndRaise();
    loop.exec();
    double stallMs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        EventLoopGaps gaps(clock);
        clock.start();
        gaps.start();
        browser.refresh();
        loop.exec();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        stallMs = std::max(stallMs, static_cast<double>(gaps.longest()));
    }
    state.counters["longest_stall_ms"] = stallMs;
}
BENCHMARK(browserRefreshesListedFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Reading alone, without the window.
void scannerReadsFolder(benchmark::State& state)
{
    const QString path = folder().path();
    for (auto _ : state) {
        FolderScanner scanner;
        QEventLoop loop;
        std::size_t read = 0;
        // Entries arrive in batches of any size, so their sizes are added up and compared with
        // kFiles once the scan has finished.
        QObject::connect(&scanner, &FolderScanner::entriesRead,
            [&](const std::vector<RecordingEntry>& entries) { read += entries.size(); });
        QObject::connect(&scanner, &FolderScanner::scanFinished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        scanner.scan(path);
        loop.exec();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (read != static_cast<std::size_t>(kFiles))
            state.SkipWithError("not every recording was read");
    }
}
BENCHMARK(scannerReadsFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin when QApplication is constructed, so the default has to be in
    // the environment before that; a value the user has set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Makes the files before any benchmark starts; the later calls only fetch the directory.
    folder();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
