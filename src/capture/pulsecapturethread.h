#pragma once

#include "capture/dropwatch.h"
#include "capture/formatconverter.h"
#include "capture/pulseconnection.h"
#include "writers/audiowriter.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class BlockHandOver;
class UserMessages;

// Records one endpoint as float32 at its own channel count and rate, in batches of just over a
// tenth of a second, and hands each batch, converted to 16-bit stereo at the recording rate, to
// the UI thread. Owns its server connection and its own thread, which drives a pa_mainloop; the
// endpoint is opened on the UI thread (openEndpoint) before the thread starts.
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
        // Audio was lost because this thread could not hand it over in time: how much, and how
        // long ago the loss began.
        std::function<void(std::int64_t lostMs, std::int64_t sinceMs)> audioLost;
    };

    // How much audio the server keeps for us while the user-interface thread is stalled. The
    // server caps it (PulseAudio at 4 MiB: about 11 s of stereo float at 48 kHz).
    static constexpr int kDefaultServerBufferMs = 10000;

    PulseCaptureThread(
        const WaveFormat& target, BlockHandOver& handOver, const std::atomic<float>& gain, Reports reports);
    ~PulseCaptureThread();
    PulseCaptureThread(const PulseCaptureThread&) = delete;
    PulseCaptureThread& operator=(const PulseCaptureThread&) = delete;

    // UI thread. Connects and opens the endpoint (a sink's monitor when loopback). 0 on success,
    // -1 after showing why. Throws PulseError when the server cannot be reached.
    int openEndpoint(const std::string& server, const QString& endpointId, const QString& endpointName, bool loopback,
        UserMessages& messages);
    // Before openEndpoint.
    void setServerBuffer(int milliseconds) { m_serverBufferMs = milliseconds; }
    // Any thread. Relaxed, the thread hands over two blocks a second instead of ten: each
    // hand-over wakes both threads, and with nobody watching the meter the finer steps serve
    // little.
    void setRelaxed(bool relaxed) { m_relaxed.store(relaxed, std::memory_order_relaxed); }
    // Starts the thread; it ends at once when openEndpoint failed.
    void start();
    // Any thread; the thread stops at its next wake-up and drops a batch converted after it.
    void requestTermination();
    void wait();
    // Whether the thread is still delivering blocks.
    bool running() const { return m_running.load(std::memory_order_acquire); }
    // Milliseconds of audio lost so far because this thread read too late.
    std::int64_t lostMs() const { return m_lostMs.load(std::memory_order_relaxed); }

private:
    static void streamState(pa_stream* stream, void* user);
    static void streamRead(pa_stream* stream, std::size_t bytes, void* user);
    static void contextState(pa_context* context, void* user);
    static void serverEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* user);

    void execute();
    void readPackets();
    void append(const std::uint8_t* data, std::size_t bytes);
    void flushBatch();
    void checkForLostAudio();
    // Ends the capture and tells the user once; nothing after a termination request.
    void fail(const QString& text);
    void lost(const char* reason);

    WaveFormat m_target;
    BlockHandOver& m_handOver;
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

    std::unique_ptr<FormatConverter> m_converter;
    std::vector<float> m_accumulation; // raw float frames as the server sends them
    std::size_t m_batchBytes = 0;
    std::uint64_t m_bytesRead = 0;
    DropWatch m_dropWatch{1};
    int m_serverBufferMs = kDefaultServerBufferMs;

    std::thread m_thread;
    std::atomic<bool> m_terminate{false};
    std::atomic<bool> m_running{false};
    std::atomic<std::int64_t> m_lostMs{0};
    bool m_failed = false;
};
