#pragma once

#include "audio/audioring.h"
#include "audio/waveformat.h"
#include "capture/formatconverter.h"
#include "capture/pulseconnection.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace aurevant {

class AudioRing;
class WakeUpSignal;
class UserMessages;

// Records one endpoint as float32 at its own channel count and rate, in batches of just over a
// tenth of a second, and writes each batch, converted to 16-bit stereo at the recording rate,
// into the ring the recorder reads, then wakes the recorder; it never waits for anyone. Owns its
// server connection and its own thread, which drives a pa_mainloop; the endpoint is opened on the
// UI thread (openEndpoint) before the thread starts. One capture thread writes to a ring at a time.
class PulseCaptureThread {
public:
    // What the thread reports, each called from the capture thread at most once per change; the
    // receiver passes it on to the UI thread.
    struct Reports {
        // The capture cannot go on (the conversion failed); the text is for the user.
        std::function<void(const QString&)> failure;
        // The server connection or the stream was lost; the capture has ended. The reason.
        std::function<void(const QString&)> lost;
        // The server's settings changed, the default output among them perhaps.
        std::function<void()> serverChanged;
    };

    // How much audio the server keeps for us while this thread is not scheduled; it only ever
    // waits for the server, so a short margin is enough.
    static constexpr int kServerBufferMs = 2000;

    PulseCaptureThread(const WaveFormat& target, AudioRing& ring, WakeUpSignal& wakeUp, const std::atomic<float>& gain,
        Reports reports);
    ~PulseCaptureThread();
    PulseCaptureThread(const PulseCaptureThread&) = delete;
    PulseCaptureThread& operator=(const PulseCaptureThread&) = delete;

    // UI thread. Connects and opens the endpoint (a sink's monitor when loopback). 0 on success,
    // -1 after showing why. Throws PulseError when the server cannot be reached.
    int openEndpoint(const std::string& server, const QString& endpointId, const QString& endpointName, bool loopback,
        UserMessages& messages);
    // Any thread. Relaxed, the thread writes two batches a second instead of ten, and the server
    // sends it half a second at a time: each piece wakes this thread and each batch the recorder,
    // and with nobody watching the meter the finer steps serve little.
    void setRelaxed(bool relaxed);
    // Before start: the capture continues one that ended at `lastAudioEndMs` (the steady clock's
    // milliseconds); the time between then and this capture's first audio, if any, goes into the
    // ring as audio that is missing, for `cause`.
    void setContinuesAfter(std::int64_t lastAudioEndMs, AudioRing::Gap::Cause cause)
    {
        m_continuesAfterMs = lastAudioEndMs;
        m_continuationCause = cause;
    }
    // When the latest batch was written into the ring, on the steady clock; -1 before the first.
    std::int64_t lastAudioEndMs() const { return m_lastAudioEndMs.load(std::memory_order_acquire); }
    // Starts the thread; it ends at once when openEndpoint failed.
    void start();
    // Any thread; the thread stops at its next wake-up and drops a batch converted after it.
    void requestTermination();
    // Any thread; the thread writes what it has received and gathered into the ring, then stops:
    // a capture that follows it on the same ring loses nothing this one had.
    void requestHandOver();
    void wait();
    // Whether the thread is still delivering blocks.
    bool running() const { return m_running.load(std::memory_order_acquire); }

private:
    static void streamState(pa_stream* stream, void* user);
    static void streamRead(pa_stream* stream, std::size_t bytes, void* user);
    static void contextState(pa_context* context, void* user);
    static void serverEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* user);

    void execute();
    void readPackets();
    void append(const std::uint8_t* data, std::size_t bytes);
    void flushBatch();
    // Writes the first `bytes` of the converted batch into the ring; 0, the bytes left.
    int writeToRing(int bytes);
    // Before the first batch of a capture that continues another: the time nothing was captured.
    void addMissingBefore(std::size_t batchFrames, std::int64_t nowMs);
    // Takes what the connection has received and writes what is gathered, however short.
    void handOver();
    // The server's piece size for the stream, as relaxed or not.
    pa_buffer_attr bufferAttributes() const;
    // Ends the capture and tells the user once; nothing after a termination request.
    void fail(const QString& text);
    void lost(const char* reason);

    WaveFormat m_target;
    AudioRing& m_ring;
    WakeUpSignal& m_wakeUp;
    const std::atomic<float>& m_gain;
    Reports m_reports;
    QString m_endpointName;

    std::unique_ptr<PulseConnection> m_connection;
    PulseStreamHandle m_stream;
    pa_sample_spec m_spec{};
    int m_openResult = -1;
    std::size_t m_frameSize = 0;
    std::size_t m_batchLimit = 0; // bytes of a batch, whole frames
    std::size_t m_relaxedBatchLimit = 0;
    std::atomic<bool> m_relaxed{false};
    std::atomic<bool> m_fragmentChanged{false};

    std::unique_ptr<FormatConverter> m_converter;
    std::vector<float> m_accumulation; // raw float frames as the server sends them
    std::vector<std::int16_t> m_converted; // a batch as converted, at least two converter outputs
    std::size_t m_batchBytes = 0;
    std::int64_t m_continuesAfterMs = -1;
    AudioRing::Gap::Cause m_continuationCause = AudioRing::Gap::Cause::Outage;
    std::atomic<std::int64_t> m_lastAudioEndMs{-1};

    std::thread m_thread;
    std::atomic<bool> m_terminate{false};
    std::atomic<bool> m_handOver{false};
    std::atomic<bool> m_running{false};
    bool m_failed = false;
};

} // namespace aurevant
