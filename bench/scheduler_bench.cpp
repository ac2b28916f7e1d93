// Measures the schedule check that runs with every captured block: a full table of 100 events
// of which none is due, and a running event whose stop moment is not reached (time and heap
// allocations per check).
#include "allocationcount.h"
#include "recording/recordingcontroller.h"
#include "scheduler/schedulerengine.h"
#include "settings/config.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>

using namespace aurevant;

namespace {

struct Recorder {
    Recorder() : controller(config, view, messages, clock), engine(config, controller, clock, messages)
    {
        config.outputFolder = folder.path();
        config.programFolder = folder.path() + QLatin1Char('/');
        config.codec = 2;
        config.schedulerEnabled = true;
        config.eventCount = kMaxEvents;
        for (int p = 1; p <= kMaxEvents; ++p) {
            ScheduledEvent& event = engine.eventAt(p);
            event.repeatMode = 0;
            event.startTime = toOleDate(QDate(1899, 12, 30), QTime(10, 0));
            event.stopTime = toOleDate(QDate(1899, 12, 30), QTime(11, 0));
            event.days[1] = true; // Tuesdays; the clock says Monday
        }
    }
    QTemporaryDir folder;
    Config config;
    FakeClock clock{QDateTime(QDate(2026, 3, 2), QTime(10, 30))};
    FakeRecordingView view;
    RecordedMessages messages;
    RecordingController controller;
    SchedulerEngine engine;
};

void report(benchmark::State& state, long allocations)
{
    state.counters["allocations/check"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

void BM_CheckHundredEventsNoneDue(benchmark::State& state)
{
    Recorder recorder;
    recorder.engine.checkSchedule();
    const long before = heapAllocations();
    for (auto _ : state)
        recorder.engine.checkSchedule();
    report(state, heapAllocations() - before);
}
BENCHMARK(BM_CheckHundredEventsNoneDue);

void BM_CheckRunningEvent(benchmark::State& state)
{
    Recorder recorder;
    recorder.engine.eventAt(kMaxEvents).days[0] = true;
    recorder.engine.checkSchedule(); // starts the last event of the table
    recorder.controller.waitForRecorder();
    if (!recorder.controller.scheduled())
        state.SkipWithError("the event did not start");
    const long before = heapAllocations();
    for (auto _ : state)
        recorder.engine.checkSchedule();
    report(state, heapAllocations() - before);
}
BENCHMARK(BM_CheckRunningEvent);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
