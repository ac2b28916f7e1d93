#include "recording/recorderthread.h"

#include "audio/audioring.h"
#include "audio/trackring.h"
#include "audio/wakeupsignal.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <future>
#include <tuple>
#include <utility>

namespace aurevant {

namespace {

// A published state the window was copying is published again this soon.
constexpr int kPublishRetryMs = 5;

} // namespace

RecorderThread::RecorderThread(std::unique_ptr<TakeRecorder> recorder, std::function<void()> changed)
    : m_recorder(std::move(recorder)), m_changed(std::move(changed)), m_context(std::make_unique<QObject>())
{
    m_publishedBlock.assign(kMaxPcmBlockBytes, 0);
    m_published = m_told = m_recorder->state();
    m_thread.setObjectName(QStringLiteral("recorder"));
    m_context->moveToThread(&m_thread);
    startAndWaitForEventLoop();
}

// The ring is set here, before the command that starts reading it passes the commands' lock:
// the window's thread reads it to place commands in the audio.
void RecorderThread::attachCapture(
    std::shared_ptr<AudioRing> ring, std::shared_ptr<WakeUpSignal> wakeUp, std::shared_ptr<TrackRing> tracks)
{
    if (m_ring || !ring)
        return;
    m_ring = std::move(ring);
    m_wakeUp = std::move(wakeUp);
    m_tracks = std::move(tracks);
    post([this](TakeRecorder&) {
        m_reader = std::make_unique<RingReader>(*m_ring, kMaxPcmBlockBytes);
        m_notifier = std::make_unique<QSocketNotifier>(m_wakeUp->fd(), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_context.get(), [this] {
            m_wakeUp->acknowledge();
            readRing();
        });
    });
}

// The thread makes its event loop's wake-up descriptor as it starts, and this thread writes to it
// with every command sent. Qt and GLib hand the descriptor over under their own locks, which
// ThreadSanitizer cannot see because neither is built with it; through the promise, its making is
// seen to come before the first command.
void RecorderThread::startAndWaitForEventLoop()
{
    std::promise<void> started;
    const QMetaObject::Connection connection =
        QObject::connect(&m_thread, &QThread::started, [&started] { started.set_value(); });
    m_thread.start();
    started.get_future().wait();
    QObject::disconnect(connection);
}

RecorderThread::~RecorderThread()
{
    // After the commands already sent: the file is finished on this thread.
    runThereAndWait([this] {
        runCommands();
        m_notifier.reset();
        m_recorder.reset();
        m_context.reset();
        QThread::currentThread()->quit();
    });
    m_thread.wait();
}

// What `work` reads of this thread's and what it leaves for it pass under the commands' lock
// and the promise, not inside the queued call alone: Qt hands a queued call over under a lock of
// its own, which ThreadSanitizer cannot see because Qt is not built with it.
void RecorderThread::runThereAndWait(const std::function<void()>& work)
{
    std::promise<void> done;
    {
        std::lock_guard lock(m_commandsMutex);
        m_waiting = {&work, &done};
    }
    QMetaObject::invokeMethod(m_context.get(), [this] {
        Waiting waiting;
        {
            std::lock_guard lock(m_commandsMutex);
            waiting = std::exchange(m_waiting, {});
        }
        (*waiting.work)();
        waiting.done->set_value();
    });
    done.get_future().wait();
}

void RecorderThread::post(std::function<void(TakeRecorder&)> command)
{
    {
        std::lock_guard lock(m_commandsMutex);
        m_commands.push_back(std::move(command));
        ++m_commandsSent;
    }
    QMetaObject::invokeMethod(m_context.get(), [this] { runCommands(); });
}

void RecorderThread::postAtCapturedAudio(std::function<void(TakeRecorder&)> command)
{
    postAt(capturedPosition(), std::move(command));
}

std::uint64_t RecorderThread::capturedPosition() const
{
    return m_ring ? m_ring->writtenBytes() : 0;
}

void RecorderThread::postAt(std::uint64_t position, std::function<void(TakeRecorder&)> command)
{
    if (!m_ring) {
        post(std::move(command));
        return;
    }
    {
        std::lock_guard lock(m_commandsMutex);
        m_arrivingPlacedCommands.push_back({position, m_commandsSent, std::move(command)});
    }
    m_placedCommandsArrived.store(true, std::memory_order_release);
    QMetaObject::invokeMethod(m_context.get(), [this] { runCommands(); });
}

void RecorderThread::runCommands()
{
    std::vector<std::function<void(TakeRecorder&)>> commands;
    {
        std::lock_guard lock(m_commandsMutex);
        commands.swap(m_commands);
    }
    for (const auto& command : commands) {
        // What the capture wrote before the command belongs before it: a stop keeps it.
        readRing();
        runDuePlacedCommands();
        command(*m_recorder);
        ++m_commandsRun;
    }
    // A command placed in audio read already runs now: with no capture, none may come.
    runDuePlacedCommands();
    publish();
}

void RecorderThread::waitUntilIdle()
{
    runThereAndWait([this] {
        readRing();
        runCommands();
    });
}

void RecorderThread::readRing()
{
    if (!m_reader) {
        publish();
        return;
    }
    const WaveFormat& format = m_recorder->recordingFormat();
    // The rules see the audio in steps of a tenth of a second however it came: a batch as the
    // capture wrote it, or a backlog after a stall, which then makes the same files.
    const int blockBytes = static_cast<int>(
        std::max<std::uint32_t>(format.avgBytesPerSec / 10 / format.blockAlign, 1) * format.blockAlign);
    m_reader->drain(
        blockBytes, [this](const void* data, int size) { processBlock(static_cast<const std::uint8_t*>(data), size); },
        [this, &format](const AudioRing::Gap& gap) { m_recorder->audioLost(audioLossOf(gap, format)); });
    publish();
}

bool RecorderThread::mayRun(const PlacedCommand& placed) const
{
    return placed.commandsBefore <= m_commandsRun;
}

void RecorderThread::takeArrivedPlacedCommands()
{
    if (!m_placedCommandsArrived.exchange(false, std::memory_order_acquire))
        return;
    std::lock_guard lock(m_commandsMutex);
    // In the order of their places, those at one place in the order sent: a track change heard a
    // second after it was told must not hold up a stop asked for meanwhile.
    for (PlacedCommand& placed : m_arrivingPlacedCommands) {
        const auto later = std::upper_bound(m_placedCommands.begin(), m_placedCommands.end(), placed.position,
            [](std::uint64_t position, const PlacedCommand& other) { return position < other.position; });
        m_placedCommands.insert(later, std::move(placed));
    }
    m_arrivingPlacedCommands.clear();
}

// What was placed in audio read already (or at its very end) comes before a command sent later.
void RecorderThread::runDuePlacedCommands()
{
    takeArrivedPlacedCommands();
    if (!m_reader)
        return;
    const std::uint64_t read = m_ring->readBytes();
    std::size_t ran = 0;
    for (; ran < m_placedCommands.size() && m_placedCommands[ran].position <= read && mayRun(m_placedCommands[ran]);
         ++ran)
        m_placedCommands[ran].command(*m_recorder);
    m_placedCommands.erase(m_placedCommands.begin(), m_placedCommands.begin() + static_cast<std::ptrdiff_t>(ran));
}

void RecorderThread::processBlock(const std::uint8_t* data, int size)
{
    // Looked for at every block: a recorder that fell behind reads on without returning to its
    // commands, and no audio may pass a place unseen.
    takeArrivedPlacedCommands();
    // A block of silence for a gap reads nothing from the ring: it sits at the position reached.
    const std::uint64_t end = m_ring->readBytes();
    const bool silence = end == m_blockEnd;
    std::uint64_t at = silence ? end : end - static_cast<std::uint64_t>(size);
    m_blockEnd = end;
    // The sides of the mix's frames just read; a gap's silence has none.
    const std::int16_t* tracks = nullptr;
    const int frameBytes = std::max<int>(m_recorder->recordingFormat().blockAlign, 1);
    if (m_tracks && m_tracks->prepared()) {
        const std::size_t frames = static_cast<std::size_t>(size / frameBytes);
        if (m_trackBlock.empty())
            m_trackBlock.assign(static_cast<std::size_t>(kMaxPcmBlockBytes / 2) * TrackRing::kChannels, 0);
        if (silence)
            std::fill_n(m_trackBlock.begin(), frames * TrackRing::kChannels, std::int16_t{0});
        else
            m_tracks->readFor(at, frames, frameBytes, m_trackBlock.data());
        tracks = m_trackBlock.data();
    }
    std::size_t ran = 0;
    for (; ran < m_placedCommands.size(); ++ran) {
        PlacedCommand& placed = m_placedCommands[ran];
        if ((silence ? placed.position > at : placed.position >= end) || !mayRun(placed))
            break;
        if (placed.position > at) {
            // Positions are whole frames: the capture writes whole frames.
            const auto before = static_cast<int>(placed.position - at);
            m_recorder->processBlock(data, before, tracks);
            if (tracks)
                tracks += before / frameBytes * TrackRing::kChannels;
            data += before;
            size -= before;
            at = placed.position;
        }
        placed.command(*m_recorder);
    }
    if (ran > 0)
        m_placedCommands.erase(m_placedCommands.begin(), m_placedCommands.begin() + static_cast<std::ptrdiff_t>(ran));
    if (size > 0)
        m_recorder->processBlock(data, size, tracks);
}

void RecorderThread::publish()
{
    std::unique_lock lock(m_publishedMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        if (!m_publishPending) {
            m_publishPending = true;
            QTimer::singleShot(kPublishRetryMs, m_context.get(), [this] {
                m_publishPending = false;
                publish();
            });
        }
        return;
    }
    m_published = m_recorder->state();
    std::memcpy(
        m_publishedBlock.data(), m_recorder->lastBlock(), static_cast<std::size_t>(m_published.lastBlockLength));
    m_fresh.store(true, std::memory_order_release);
    lock.unlock();
    if (changedBeyondLevels(m_recorder->state()) && m_changed)
        m_changed();
}

// Levels, lengths and sizes change with every block; the window reads those as it draws.
bool RecorderThread::changedBeyondLevels(const RecorderFacts& facts)
{
    const auto phase = [](const RecorderFacts& f) {
        return std::tie(
            f.status, f.paused, f.writing, f.armed, f.stopping, f.soundActivated, f.partCount, f.chapterCount);
    };
    if (phase(facts) == phase(m_told) && facts.currentFile == m_told.currentFile)
        return false;
    m_told = facts;
    return true;
}

bool RecorderThread::copyState(RecorderFacts& into, std::vector<std::uint8_t>& block)
{
    if (!m_fresh.exchange(false, std::memory_order_acquire))
        return false;
    std::lock_guard lock(m_publishedMutex);
    into = m_published;
    std::memcpy(block.data(), m_publishedBlock.data(), static_cast<std::size_t>(m_published.lastBlockLength));
    return true;
}

} // namespace aurevant
