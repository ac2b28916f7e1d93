#include "capture/pulsesource.h"

#include "base/messages.h"
#include "capture/heardposition.h"
#include "capture/pulsecapturethread.h"
#include "capture/silencerenderer.h"
#include "pulse/pulseconnection.h"

#include <chrono>
#include <utility>

namespace aurevant {

namespace {

const QString kCaption = QStringLiteral("Audio Device Error");
const QString kServerLostTopic = QStringLiteral("sound server lost");
const QString kDeviceGoneTopic = QStringLiteral("chosen device gone");
const QString kInputQuietTopic = QStringLiteral("input quiet");

} // namespace

PulseSource::PulseSource(UserMessages& messages, std::string server)
    : m_messages(messages), m_server(std::move(server)), m_wakeUp(std::make_shared<WakeUpSignal>())
{
    static_assert(std::atomic<float>::is_always_lock_free);
    m_retryTimer.setSingleShot(true);
    m_reapTimer.setInterval(50);
    QObject::connect(&m_reapTimer, &QTimer::timeout, [this] { reapEndedCaptures(); });
    QObject::connect(&m_retryTimer, &QTimer::timeout, [this] { retryConnection(); });
    // Without a server nothing is listed; the program waits for one (awaitServer).
    try {
        enumerateDevices();
    } catch (const std::exception&) {
    }
}

PulseSource::~PulseSource()
{
    m_playingHandler = nullptr;
    closeDevice();
}

void PulseSource::post(std::function<void()> call)
{
    QMetaObject::invokeMethod(&m_context, std::move(call), Qt::QueuedConnection);
}

// One ring for the whole run: its reader, on a thread of its own, holds it from the start.
void PulseSource::prepareRing()
{
    if (m_ring)
        return;
    const std::size_t capacity =
        std::max<std::size_t>(std::uint64_t{m_format.avgBytesPerSec} * m_ringMs / 1000 / m_format.blockAlign, 1) *
        m_format.blockAlign;
    m_ring = std::make_shared<AudioRing>(capacity);
    m_tracks = std::make_shared<TrackRing>();
}

void PulseSource::showError(const QString& text)
{
    m_messages.showMessage(UserMessages::Icon::Error, kCaption, text);
}

void PulseSource::enumerateDevices()
{
    const int rate = listDevices();
    if (rate == 0) {
        showError(QStringLiteral("Could not detect default playback device. Error code: 0x%1")
                      .arg(QString::number(PA_ERR_NOENTITY, 16).toUpper().rightJustified(8, QLatin1Char('0'))));
        return;
    }
    m_sampleRate = rate;
}

int PulseSource::listDevices()
{
    m_defaultAdapter = 0;
    m_defaultEndpoint = 0;
    m_devices.clear();

    PulseConnection connection;
    connection.connect(m_server, "Aurevant");
    PulseEndpointList list = listPulseEndpoints(connection);
    m_devices = std::move(list.adapters);
    m_defaultSinkId = QString::fromStdString(list.defaultSink);
    m_defaultSourceId = QString::fromStdString(list.defaultSource);

    const QString& defaultSink = m_defaultSinkId;
    for (int a = 0; a < static_cast<int>(m_devices.size()); ++a) {
        const PulseDeviceList& endpoints = m_devices[a].endpoints;
        for (int e = 0; e < static_cast<int>(endpoints.size()); ++e) {
            const PulseDevice& item = endpoints[e];
            if (item.flow != PulseDevice::Playback || item.id != defaultSink)
                continue;
            // An unreadable mix rate would make every file unplayable; record at the usual rate then.
            const int rate = item.rate > 0 ? item.rate : kDefaultRate;
            m_defaultEndpoint = e;
            if (a != 0) {
                PulseDevice adapter = std::move(m_devices[a]);
                m_devices.erase(m_devices.begin() + a);
                m_devices.insert(m_devices.begin(), std::move(adapter));
            }
            return rate;
        }
    }
    return 0;
}

const PulseDevice* PulseSource::endpointAt(int adapter, int endpoint) const
{
    if (adapter < 0 || adapter >= static_cast<int>(m_devices.size()))
        return nullptr;
    const PulseDeviceList& endpoints = m_devices[adapter].endpoints;
    if (endpoint < 0 || endpoint >= static_cast<int>(endpoints.size()))
        return nullptr;
    return &endpoints[endpoint];
}

const PulseDevice* PulseSource::endpointById(const QString& id, int flow) const
{
    for (const PulseDevice& adapter : m_devices) {
        for (const PulseDevice& item : adapter.endpoints) {
            if (item.flow == flow && item.id == id)
                return &item;
        }
    }
    return nullptr;
}

QString PulseSource::describe(const QString& id, int flow) const
{
    const PulseDevice* item = endpointById(id, flow);
    return item ? item->name : id;
}

CapturePlan PulseSource::planFor(const SourceChoice& choice, QString* missing) const
{
    // The output whose monitor `id` is, as the server names monitors; empty for any other source.
    auto monitoredOutput = [&](const QString& id) {
        const QString suffix = QStringLiteral(".monitor");
        const QString output = id.endsWith(suffix) ? id.chopped(suffix.size()) : QString();
        return !output.isEmpty() && endpointById(output, PulseDevice::Playback) ? output : QString();
    };
    // An input the server has: one of the list, an output's monitor, or the default.
    auto input = [&](const QString& named) {
        if (named.isEmpty() || named == m_defaultSourceId || endpointById(named, PulseDevice::Input) ||
            !monitoredOutput(named).isEmpty())
            return named.isEmpty() ? m_defaultSourceId : named;
        *missing = named;
        return m_defaultSourceId;
    };
    CapturePlan plan;
    plan.paceId = m_defaultSinkId;
    switch (choice.kind) {
    case SourceChoice::Kind::Output:
        if (!choice.device.isEmpty()) {
            if (endpointById(choice.device, PulseDevice::Playback))
                plan.paceId = choice.device;
            else
                *missing = choice.device;
        }
        break;
    case SourceChoice::Kind::Input:
        plan.paceId = input(choice.device);
        plan.paceIsOutput = false;
        break;
    case SourceChoice::Kind::OutputAndInput:
        plan.inputId = input(choice.device);
        // The recorded output's own monitor would add the output to itself; another output's
        // monitor (a virtual microphone a program plays into) is an input like any other.
        if (!endpointById(plan.inputId, PulseDevice::Input) && monitoredOutput(plan.inputId) == plan.paceId)
            plan.inputId.clear();
        plan.inputDescription = describe(plan.inputId, PulseDevice::Input);
        plan.removeEcho = choice.removeEcho;
        plan.reduceNoise = choice.reduceNoise;
        plan.separateTracks = choice.separateTracks;
        if (!choice.application.isEmpty()) {
            plan.recordPace = false;
            plan.application = choice.application;
        }
        break;
    case SourceChoice::Kind::Application:
        plan.recordPace = false;
        plan.application = choice.application;
        break;
    case SourceChoice::Kind::Stream:
        // A station is not captured; the default output stays open for the meters.
        break;
    }
    plan.paceDescription = describe(plan.paceId, plan.paceIsOutput ? PulseDevice::Playback : PulseDevice::Input);
    return plan;
}

bool PulseSource::open(const SourceChoice& choice, const WaveFormat& format)
{
    closeDevice();
    m_choice = choice;
    m_format = format;
    try {
        QString missing;
        const CapturePlan plan = planFor(choice, &missing);
        const bool active = openPlan(plan, m_messages);
        tellReplacedDevice(missing);
        return active;
    } catch (const std::exception&) {
        stopCapture();
        showError(QStringLiteral("Could not initialize selected audio device."));
        return false;
    }
}

bool PulseSource::selectDevice(int adapter, int endpoint, const WaveFormat& format)
{
    const PulseDevice* item = endpointAt(adapter, endpoint);
    SourceChoice choice;
    if (item && item->flow == PulseDevice::Input) {
        choice.kind = SourceChoice::Kind::Input;
        choice.device = item->id;
    } else if (item && item->id != m_defaultSinkId) {
        choice.device = item->id;
    }
    if (!item) {
        closeDevice();
        m_format = format;
        showError(QStringLiteral("Could not initialize selected audio device."));
        return false;
    }
    return open(choice, format);
}

bool PulseSource::openPlan(const CapturePlan& plan, UserMessages& messages)
{
    if (plan.paceId.isEmpty())
        throw PulseError("no such endpoint", PA_ERR_NOENTITY);
    prepareRing();
    PendingCapture capture = connectCapture(plan, messages);
    if (m_missingSinceMs >= 0)
        capture.thread->setContinuesAfter(m_missingSinceMs, AudioRing::Gap::Cause::Outage);
    m_missingSinceMs = -1;
    startCapture(std::move(capture), plan);
    return isSourceActive();
}

void PulseSource::tellReplacedDevice(const QString& missing)
{
    if (missing.isEmpty()) {
        if (!m_toldMissing.isEmpty())
            m_messages.withdrawNotice(kDeviceGoneTopic);
        m_toldMissing.clear();
        return;
    }
    if (missing == m_toldMissing || !isCaptureRunning())
        return;
    m_toldMissing = missing;
    QString text;
    if (m_choice.kind == SourceChoice::Kind::Output)
        text = QStringLiteral("The output [%1] is not there; Aurevant records from the default output [%2].")
                   .arg(missing, m_openPlan.paceDescription);
    else if (m_choice.kind == SourceChoice::Kind::Input)
        text = QStringLiteral("The input [%1] is not there; Aurevant records from the default input [%2].")
                   .arg(missing, m_openPlan.paceDescription);
    else if (m_openPlan.inputId.isEmpty())
        text = QStringLiteral("The input [%1] is not there; Aurevant records the output alone.").arg(missing);
    else
        text = QStringLiteral("The input [%1] is not there; Aurevant mixes in the default input [%2].")
                   .arg(missing, m_openPlan.inputDescription);
    m_messages.showNotice(UserMessages::Icon::Warning, kCaption, text, kDeviceGoneTopic);
}

PulseSource::PendingCapture PulseSource::connectCapture(const CapturePlan& plan, UserMessages& messages)
{
    const int generation = ++m_generation;
    // Each report is passed on to this thread, so the capture thread never waits for a message box.
    PulseCaptureThread::Reports reports;
    reports.failure = [this, generation](const QString& text) {
        post([this, generation, text] {
            if (generation == m_liveGeneration)
                showError(text);
        });
    };
    reports.lost = [this, generation](const QString& reason) {
        post([this, generation, reason] {
            if (generation == m_liveGeneration)
                connectionLost(reason);
        });
    };
    reports.serverChanged = [this, generation] {
        post([this, generation] {
            if (generation == m_liveGeneration)
                followServer();
        });
    };
    reports.inputDelivering = [this, generation](bool delivering) {
        post([this, generation, delivering] {
            if (generation == m_liveGeneration)
                inputDeliveringChanged(delivering);
        });
    };
    reports.playing = [this, generation](bool playing) {
        post([this, generation, playing] {
            if (generation == m_liveGeneration)
                tellPlaying(playing);
        });
    };
    reports.applicationProcess = [this, generation](quint32 processId) {
        post([this, generation, processId] {
            if (generation != m_liveGeneration || m_recordedProcesses.contains(processId))
                return;
            m_recordedProcesses.insert(processId);
            if (m_recordedProcessesHandler)
                m_recordedProcessesHandler(m_recordedProcesses);
        });
    };
    PendingCapture capture;
    capture.generation = generation;
    capture.thread = std::make_unique<PulseCaptureThread>(m_format, *m_ring, *m_wakeUp, m_gain, std::move(reports));
    capture.thread->setRelaxed(m_relaxed);
    capture.thread->setTrackRing(m_tracks.get());
    capture.opened = capture.thread->openEndpoint(m_server, plan, messages) == 0;
    return capture;
}

void PulseSource::inputDeliveringChanged(bool delivering)
{
    if (delivering) {
        m_messages.withdrawNotice(kInputQuietTopic);
        return;
    }
    m_messages.showNotice(UserMessages::Icon::Warning, kCaption,
        QStringLiteral("The input [%1] stopped delivering audio; the recording goes on without it.")
            .arg(m_openPlan.inputDescription),
        kInputQuietTopic);
}

void PulseSource::tellPlaying(bool playing)
{
    if (playing == m_sourcePlaying)
        return;
    m_sourcePlaying = playing;
    if (m_playingHandler)
        m_playingHandler(playing);
}

void PulseSource::startCapture(PendingCapture capture, const CapturePlan& plan)
{
    m_loopback = plan.paceIsOutput;
    m_openPlan = plan;
    m_captureThread = std::move(capture.thread);
    m_captureThread->setBalance(m_balance);
    m_liveGeneration = capture.generation;
    if (!m_recordedProcesses.isEmpty()) {
        m_recordedProcesses.clear();
        if (m_recordedProcessesHandler)
            m_recordedProcessesHandler(m_recordedProcesses);
    }
    m_captureThread->start();
    // Started after the capture stream: the capture stream's short latency then already rules the
    // sink, which otherwise renders the silence two seconds ahead and the first blocks come late.
    if (m_loopback && capture.opened) {
        m_silenceRenderer = std::make_unique<SilenceRenderer>(m_server, plan.paceId);
        m_silenceRenderer->setRelaxed(m_relaxed);
        m_silenceRenderer->start();
    }
}

// The new capture is connected before the old one ends, so the two overlap rather than leave a
// gap; the old one hands over what it has, and the new one writes after it. A source the user
// chose anew is other audio: it follows without a gap.
void PulseSource::switchCapture(const CapturePlan& plan, bool newChoice)
{
    SilentMessages quiet;
    PendingCapture next = connectCapture(plan, quiet);
    if (newChoice || !m_captureThread || !next.opened) {
        if (m_captureThread)
            m_captureThread->requestHandOver();
        stopCapture();
        if (newChoice)
            m_lastAudioEndMs = -1;
        else if (m_lastAudioEndMs >= 0)
            next.thread->setContinuesAfter(m_lastAudioEndMs, AudioRing::Gap::Cause::OutputChange);
        startCapture(std::move(next), plan);
        return;
    }
    // The old capture still takes what its output played until now, which a relaxed stream's
    // server may hold for half a second, and ends by itself; the new one writes once it is done,
    // from where it ended. Neither is waited for here.
    const std::int64_t nowUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    auto handOver = std::make_shared<PulseCaptureThread::HandOver>();
    next.thread->follow(handOver);
    m_captureThread->requestHandOver(nowUs, handOver);
    std::unique_ptr<PulseCaptureThread> ending = std::move(m_captureThread);
    stopCapture();
    m_endingCaptures.push_back(std::move(ending));
    m_reapTimer.start();
    startCapture(std::move(next), plan);
}

void PulseSource::reapEndedCaptures()
{
    // In the order they ended: each one's follower is woken by it.
    while (!m_endingCaptures.empty() && !m_endingCaptures.front()->running()) {
        m_endingCaptures.front()->wait();
        m_endingCaptures.erase(m_endingCaptures.begin());
    }
    if (m_endingCaptures.empty())
        m_reapTimer.stop();
}

void PulseSource::setChoice(const SourceChoice& choice)
{
    m_choice = choice;
    if (!isCaptureRunning() || reconnecting())
        return;
    if (!openChosen(true, true))
        connectionLost(QStringLiteral("the chosen source could not be opened"));
}

QString PulseSource::sourceDescription() const
{
    switch (m_choice.kind) {
    case SourceChoice::Kind::Output:
        return m_choice.device.isEmpty() ? QStringLiteral("Default output")
                                         : describe(m_choice.device, PulseDevice::Playback);
    case SourceChoice::Kind::Input:
        return m_choice.device.isEmpty() ? QStringLiteral("Default input")
                                         : describe(m_choice.device, PulseDevice::Input);
    case SourceChoice::Kind::OutputAndInput:
        if (!m_choice.application.isEmpty())
            return m_choice.application + QStringLiteral(" + ") +
                (m_choice.device.isEmpty() ? QStringLiteral("microphone")
                                           : describe(m_choice.device, PulseDevice::Input));
        return m_choice.device.isEmpty() ? QStringLiteral("Output + microphone")
                                         : QStringLiteral("Output + ") + describe(m_choice.device, PulseDevice::Input);
    case SourceChoice::Kind::Application:
        return m_choice.application;
    case SourceChoice::Kind::Stream:
        return m_choice.url;
    }
    return {};
}

void PulseSource::closeDevice()
{
    m_idle = false;
    m_idleWanted = false;
    m_retryTimer.stop();
    m_lostTimer.invalidate();
    m_missingSinceMs = -1;
    stopCapture();
    m_lastAudioEndMs = -1;
}

void PulseSource::stopCapture()
{
    m_liveGeneration = 0;
    tellPlaying(true);
    // The captures still handing over first: the one they wake goes after them.
    for (std::unique_ptr<PulseCaptureThread>& ending : m_endingCaptures) {
        ending->requestTermination();
        ending->wait();
    }
    m_endingCaptures.clear();
    if (m_captureThread) {
        m_captureThread->requestTermination();
        m_captureThread->wait();
        if (m_captureThread->lastAudioEndMs() >= 0)
            m_lastAudioEndMs = m_captureThread->lastAudioEndMs();
        m_captureThread.reset();
    }
    if (m_silenceRenderer) {
        m_silenceRenderer->requestTermination();
        m_silenceRenderer->wait();
        m_silenceRenderer.reset();
    }
}

bool PulseSource::openChosen(bool onlyWhenChanged, bool newChoice)
{
    try {
        listDevices();
        QString missing;
        const CapturePlan plan = planFor(m_choice, &missing);
        if (plan.paceId.isEmpty())
            return false;
        const bool running = isCaptureRunning();
        if (onlyWhenChanged && running && plan == m_openPlan)
            return true;
        if (running) {
            switchCapture(plan, newChoice);
        } else {
            // Reconnection attempts are quiet; what stays wrong is told once, when the patience ends.
            stopCapture();
            SilentMessages quiet;
            openPlan(plan, quiet);
        }
        tellReplacedDevice(missing);
        return isCaptureRunning();
    } catch (const std::exception&) {
        stopCapture();
        return false;
    }
}

// The server announced a change; when the choice names other streams now (a new default output
// or input), they are recorded from now on, into the same recording.
void PulseSource::followServer()
{
    if (reconnecting())
        return;
    if (!openChosen(true))
        connectionLost(QStringLiteral("the default output could not be opened"));
}

void PulseSource::connectionLost(const QString& reason)
{
    stopCapture();
    // The time until the capture is back goes into the recording as silence.
    if (m_missingSinceMs < 0)
        m_missingSinceMs = m_lastAudioEndMs >= 0 ? m_lastAudioEndMs : steadyClockMs();
    // A named device that went is replaced by the default one at the first retry.
    if (!reconnecting()) {
        m_lostTimer.start();
        m_lossReported = false;
        m_lossText = QStringLiteral("The sound server stopped delivering the audio of [%1].\r\n%2\r\n"
                                    "The recording goes on as soon as the sound server is back.")
                         .arg(m_openPlan.paceDescription, reason);
    }
    m_retryTimer.start(kFastRetryMs);
}

void PulseSource::awaitServer(const WaveFormat& format)
{
    m_format = format;
    // The recorder reads the ring from the start, whenever the audio comes.
    prepareRing();
    m_awaitingServer = true;
    m_lostTimer.start();
    m_lossReported = false;
    m_lossText = QStringLiteral("No sound server answers (PulseAudio or PipeWire).\r\n"
                                "Aurevant records as soon as one runs.");
    m_retryTimer.start(kFastRetryMs);
}

void PulseSource::retryConnection()
{
    if (openChosen(false)) {
        m_awaitingServer = false;
        m_lostTimer.invalidate();
        // The audio is back: the message about its loss goes.
        if (m_lossReported)
            m_messages.withdrawNotice(kServerLostTopic);
        // Back while nothing needs it: the output may suspend again.
        if (m_idleWanted)
            setIdle(true);
        return;
    }
    const qint64 away = m_lostTimer.elapsed();
    m_retryTimer.start(away < kFastRetryPeriodMs ? kFastRetryMs : kSlowRetryMs);
    // Told once; the retries go on meanwhile.
    if (!m_lossReported && away >= m_serverPatienceMs) {
        m_lossReported = true;
        m_messages.showNotice(UserMessages::Icon::Error, kCaption, m_lossText, kServerLostTopic);
    }
}

void PulseSource::measureHeardDelay(quint32 processId, std::uint64_t capturedAt, HeardDelayHandler answer)
{
    const std::int64_t askedAtUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    const std::uint64_t bytesPerSecond = m_format.avgBytesPerSec;
    // Called on the capture thread, or on this one when the capture ends first.
    auto told = [this, capturedAt, bytesPerSecond, answer](std::optional<std::uint64_t> heardAt) {
        const int ms = heardAt && *heardAt > capturedAt && bytesPerSecond > 0
            ? static_cast<int>((*heardAt - capturedAt) * 1000 / bytesPerSecond)
            : 0;
        post([answer, ms] { answer(ms); });
    };
    auto question = std::make_unique<HeardPositionQuestion>(processId, askedAtUs, std::move(told));
    if (processId != 0 && m_captureThread)
        m_captureThread->askHeardPosition(std::move(question));
}

bool PulseSource::isSourceActive() const
{
    QString missing;
    const CapturePlan plan = m_openPlan.paceId.isEmpty() ? planFor(m_choice, &missing) : m_openPlan;
    if (plan.paceId.isEmpty())
        return false;
    // The default input may be an output's monitor, which the list leaves out.
    const PulseDevice* item = endpointById(plan.paceId, plan.paceIsOutput ? PulseDevice::Playback : PulseDevice::Input);
    return !item || item->state == PulseDevice::Active;
}

bool PulseSource::isCaptureRunning() const
{
    return m_captureThread && m_captureThread->running();
}

std::int64_t PulseSource::lostAudioMs() const
{
    return m_ring && m_format.avgBytesPerSec
        ? static_cast<std::int64_t>(m_ring->overflowBytes() * 1000 / m_format.avgBytesPerSec)
        : 0;
}

void PulseSource::setBalance(int balance)
{
    m_balance = balance;
    if (m_captureThread)
        m_captureThread->setBalance(balance);
}

void PulseSource::setLevel(int position)
{
    m_gain.store(static_cast<float>(position) / 50.0f, std::memory_order_relaxed);
}

void PulseSource::setIdle(bool idle)
{
    m_idleWanted = idle;
    if (idle == m_idle)
        return;
    if (idle) {
        if (!isCaptureRunning() || reconnecting())
            return;
        m_idle = true;
        stopCapture();
        // No capture thread is left to write the ring; the recorder reads only what it holds.
        if (m_ring)
            m_ring->releaseFreePages();
        // Nothing was recorded meanwhile: the time idle is no gap.
        m_lastAudioEndMs = -1;
        return;
    }
    m_idle = false;
    if (!openChosen(false))
        connectionLost(QStringLiteral("the default output could not be opened"));
}

void PulseSource::setRelaxed(bool relaxed)
{
    m_relaxed = relaxed;
    if (m_captureThread)
        m_captureThread->setRelaxed(relaxed);
    if (m_silenceRenderer)
        m_silenceRenderer->setRelaxed(relaxed);
}

} // namespace aurevant
