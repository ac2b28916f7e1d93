#include "capture/pulsesource.h"

#include "base/messages.h"
#include "capture/pulsecapturethread.h"
#include "capture/pulseconnection.h"
#include "capture/silencerenderer.h"

#include <utility>

namespace {

const QString kCaption = QStringLiteral("Audio Device Error");

} // namespace

PulseSource::PulseSource(UserMessages& messages, std::string server) : m_messages(messages), m_server(std::move(server))
{
    static_assert(std::atomic<float>::is_always_lock_free);
    try {
        enumerateDevices();
    } catch (const std::exception&) {
        showError(QStringLiteral("Audio devices enumeration error."));
    }
}

PulseSource::~PulseSource()
{
    closeDevice();
}

void PulseSource::setBlockTarget(BlockHandOver::Target target)
{
    m_handOver.setTarget(std::move(target));
}

void PulseSource::showError(const QString& text)
{
    m_messages.showMessage(UserMessages::Icon::Error, kCaption, text);
}

void PulseSource::enumerateDevices()
{
    m_defaultAdapter = 0;
    m_defaultEndpoint = 0;
    m_devices.clear();

    PulseConnection connection;
    connection.connect(m_server, "Aurevant");
    PulseEndpointList list = listPulseEndpoints(connection);
    m_devices = std::move(list.adapters);

    const QString defaultSink = QString::fromStdString(list.defaultSink);
    for (int a = 0; a < static_cast<int>(m_devices.size()); ++a) {
        const PulseDeviceList& endpoints = m_devices[a].endpoints;
        for (int e = 0; e < static_cast<int>(endpoints.size()); ++e) {
            const PulseDevice& item = endpoints[e];
            if (item.flow != PulseDevice::Playback || item.id != defaultSink)
                continue;
            // An unreadable mix rate would make every file unplayable; record at the usual rate then.
            m_sampleRate = item.rate > 0 ? item.rate : kDefaultRate;
            m_defaultEndpoint = e;
            if (a != 0) {
                PulseDevice adapter = std::move(m_devices[a]);
                m_devices.erase(m_devices.begin() + a);
                m_devices.insert(m_devices.begin(), std::move(adapter));
            }
            return;
        }
    }
    showError(QStringLiteral("Could not detect default playback device. Error code: 0x%1")
                  .arg(QString::number(PA_ERR_NOENTITY, 16).toUpper().rightJustified(8, QLatin1Char('0'))));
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

bool PulseSource::selectDevice(int adapter, int endpoint, const WaveFormat& format)
{
    closeDevice();
    m_selectedAdapter = adapter;
    m_selectedEndpoint = endpoint;
    m_format = format;
    try {
        return openDevice(adapter, endpoint);
    } catch (const std::exception&) {
        m_captureThread.reset();
        showError(QStringLiteral("Could not initialize selected audio device."));
        return false;
    }
}

bool PulseSource::openDevice(int adapter, int endpoint)
{
    const PulseDevice* item = endpointAt(adapter, endpoint);
    if (!item)
        throw PulseError("no such endpoint", PA_ERR_NOENTITY);
    m_loopback = item->flow == PulseDevice::Playback;

    m_handOver.reset();
    m_captureThread = std::make_unique<PulseCaptureThread>(m_format, m_handOver, m_gain, [this](const QString& text) {
        // Shown later on this thread, so the capture thread never waits for a message box.
        m_handOver.post([this, text] { showError(text); });
    });
    const int opened = m_captureThread->openEndpoint(m_server, item->id, item->name, m_loopback, m_messages);
    m_captureThread->start();
    // Started after the capture stream: the capture stream's short latency then already rules the
    // sink, which otherwise renders the silence two seconds ahead and the first blocks come late.
    if (m_loopback && opened == 0) {
        m_silenceRenderer = std::make_unique<SilenceRenderer>(m_server, item->id);
        m_silenceRenderer->start();
    }
    return item->state == PulseDevice::Active;
}

void PulseSource::closeDevice()
{
    if (m_captureThread) {
        m_captureThread->requestTermination();
        // Frees a thread that waits for this thread in a hand-over.
        m_handOver.cancel();
        m_captureThread->wait();
        m_captureThread.reset();
    }
    if (m_silenceRenderer) {
        m_silenceRenderer->requestTermination();
        m_silenceRenderer->wait();
        m_silenceRenderer.reset();
    }
}

bool PulseSource::isSourceActive() const
{
    const PulseDevice* item = endpointAt(m_selectedAdapter, m_selectedEndpoint);
    return item && item->state == PulseDevice::Active;
}

bool PulseSource::isCaptureRunning() const
{
    return m_captureThread && m_captureThread->running();
}

int PulseSource::overflows() const
{
    return m_captureThread ? m_captureThread->overflows() : 0;
}

void PulseSource::setLevel(int position)
{
    m_gain.store(static_cast<float>(position) / 50.0f, std::memory_order_relaxed);
}
