#pragma once

#include "audio/audioring.h"
#include "audio/trackring.h"
#include "audio/waveformat.h"
#include "capture/captureplan.h"
#include "capture/echocanceller.h"
#include "capture/formatconverter.h"
#include "capture/heardposition.h"
#include "capture/serverlosswatch.h"
#include "capture/streamalignment.h"
#include "pulse/pulseconnection.h"

#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace aurevant {

class AudioRing;
class WakeUpSignal;
class UserMessages;

// Records one endpoint at its own channel count and rate (in its own 16 bits when nothing is mixed
// in, else as float32), in batches of just over a tenth of a second, and writes each batch,
// converted to 16-bit stereo at the recording rate, into the ring the recorder reads, then wakes
// the recorder; it never waits for anyone. That endpoint sets the pace; the plan may add an input
// mixed in sample-aligned (AlignedInput), or record, instead of the endpoint's own audio, every
// stream of one application as they come and go (each through the server's monitor of that one
// stream, BufferedInput). Owns its server connection and its own thread, which drives a
// pa_mainloop; the endpoint is opened on the UI thread (openEndpoint) before the thread starts.
// One capture thread writes to a ring at a time.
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
        // The input mixed in stopped delivering (false), or delivers again (true).
        std::function<void(bool)> inputDelivering;
        // A stream of the recorded application is recorded now: its process.
        std::function<void(quint32)> applicationProcess;
        // What is recorded stopped playing (false), or plays again (true); see kNoStreamMs.
        std::function<void(bool)> playing;
    };

    // How much audio the server keeps for us while this thread is not scheduled (the program or
    // the computer stalled): what it drops beyond that is found (ServerLossWatch) and goes into
    // the ring as a gap, which the take gets as silence and the recorder tells. The servers cap a
    // stream's buffer at 4 MiB, over ten seconds of float stereo at 48 kHz.
    static constexpr int kServerBufferMs = 10000;
    // Streams of one application recorded at once; more are left out.
    static constexpr int kMostApplicationStreams = 8;
    // An input mixed in that delivers nothing for this long is told as stopped.
    static constexpr int kInputQuietMs = 2000;
    // What is recorded is told as not playing when one application recorded has had no stream at
    // the server for kNoStreamMs, or a device has delivered nothing but digital silence for
    // kDigitalSilenceMs (longer: a pause between two tracks is no news).
    static constexpr int kNoStreamMs = 1000;
    static constexpr int kDigitalSilenceMs = 5000;

    PulseCaptureThread(const WaveFormat& target, AudioRing& ring, WakeUpSignal& wakeUp, const std::atomic<float>& gain,
        Reports reports);
    ~PulseCaptureThread();
    PulseCaptureThread(const PulseCaptureThread&) = delete;
    PulseCaptureThread& operator=(const PulseCaptureThread&) = delete;

    // UI thread. Connects and opens the plan's pacing endpoint (a sink's monitor for an output), and
    // its input or application streams. 0 on success, -1 after showing why; an input that cannot
    // be opened is told and left out. Throws PulseError when the server cannot be reached.
    int openEndpoint(const std::string& server, const CapturePlan& plan, UserMessages& messages);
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
    // Where one capture ended and the next one, of another output, goes on: the end of what the
    // first wrote into the ring on the steady clock (µs, as its arrivals place its frames), told
    // once it wrote its last.
    struct HandOver {
        std::atomic<bool> claimed{false}; // by whoever tells the end
        std::atomic<bool> done{false};
        std::atomic<std::int64_t> endUs{-1};
        // Wakes the capture that follows (set by follow).
        std::function<void()> wakeFollower;
    };
    // Any thread; the thread writes what it has received and gathered into the ring, then stops:
    // a capture that follows it on the same ring loses nothing this one had. With `state`, it
    // first waits (a second at most) for what its output played until `untilUs` on the steady
    // clock, which the server may still hold in a piece not sent yet, writes only that, and tells
    // `state` where it ended.
    void requestHandOver(std::int64_t untilUs = -1, std::shared_ptr<HandOver> state = nullptr);
    // Before start: the capture goes on where the one handing over `state` ends. It writes nothing
    // into the ring before that one is done, then drops what it has from before that end, and puts
    // the time between that end and its own first frame into the ring as missing audio. UI thread,
    // after openEndpoint and before `state` is handed to the capture before this one.
    void follow(std::shared_ptr<HandOver> state);
    void wait();
    // UI thread, before openEndpoint: where a plan that keeps tracks puts each side of the mix.
    void setTrackRing(TrackRing* ring) { m_trackRing = ring; }
    // Any thread: the balance of a mix (see SourceChoice::balance), taken from the next batch on.
    void setBalance(int balance) { m_balance.store(balance, std::memory_order_relaxed); }
    // Whether the thread is still delivering blocks.
    bool running() const { return m_running.load(std::memory_order_acquire); }
    // Any thread: the question is answered on the capture thread, or with nothing when the
    // capture ends (or has ended) first.
    void askHeardPosition(std::unique_ptr<HeardPositionQuestion> question);

private:
    // One stream of the recorded application, through the server's monitor of that stream.
    struct ApplicationStream {
        PulseCaptureThread* owner = nullptr;
        std::uint32_t sinkInput = PA_INVALID_INDEX;
        PulseStreamHandle stream;
        bool live = false;
        std::unique_ptr<BufferedInput> input;
    };

    // A question while the capture thread answers it.
    struct OpenQuestion {
        PulseCaptureThread* owner = nullptr;
        std::unique_ptr<HeardPositionQuestion> question;
        // The application stream that records the player's stream; -1 for the pacing stream.
        int slot = -1;
    };

    static void streamState(pa_stream* stream, void* user);
    static void streamRead(pa_stream* stream, std::size_t bytes, void* user);
    static void contextState(pa_context* context, void* user);
    static void serverEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* user);
    static void heartbeat(pa_mainloop_api* api, pa_time_event* event, const struct timeval* time, void* user);

    // The pacing stream's fragment, as relaxed or not.
    int fragmentMs() const;
    void changeFragments();
    bool openInput(const CapturePlan& plan, UserMessages& messages);
    bool openTracks(const pa_channel_map& map, bool mapUsable);
    bool convertTracks(std::size_t done, int count, float gain, int offset, int mixBytes);
    void watchApplication();
    static void inputRead(pa_stream* stream, std::size_t bytes, void* user);
    static void inputState(pa_stream* stream, void* user);
    static void applicationInfo(pa_context* context, const pa_sink_input_info* info, int eol, void* user);
    static void applicationRead(pa_stream* stream, std::size_t bytes, void* user);
    static void applicationState(pa_stream* stream, void* user);
    void considerStream(const pa_sink_input_info& info);
    void releaseEndedStreams();
    // Adds the input (at the balance's gains) and the application's streams to the first `frames`
    // frames gathered.
    void mixSideStreams(std::size_t frames);
    void noteInputDelivery(std::int64_t nowUs);
    // After each batch mixed: whether what is recorded plays.
    void notePlaying(std::size_t frames, std::int64_t nowMs);

    void takeQuestions();
    static void playerStreamInfo(pa_context* context, const pa_sink_input_info* info, int eol, void* user);
    // The player's streams are known: the stream the capture records it through is timed next.
    void timeRecordingStream(OpenQuestion& open);
    static void recordingStreamTimed(pa_stream* stream, int success, void* user);
    // Drops the questions answered, answering those whose stream went.
    void settleQuestions();
    void closeQuestions();

    void execute();
    void readPackets();
    void append(const std::uint8_t* data, std::size_t bytes);
    // The server dropped `frames` of the pacing stream before what it sends now: what is gathered
    // goes into the ring, then a gap of that length.
    void addDropped(std::uint64_t frames);
    // Converts and writes the gathered frames but the delay a mix keeps; all of them when `all`.
    void flushBatch(bool all = false);
    // Writes the first `bytes` of the converted batch into the ring; 0, the bytes left.
    int writeToRing(int bytes);
    // Before the first batch of a capture that continues another: the time nothing was captured
    // before the frames gathered so far.
    void addMissingBefore(std::size_t gatheredFrames, std::int64_t nowMs);
    // Takes what the connection has received and writes what is gathered, however short.
    void handOver();
    // Whether a hand-over may end: its output's audio until the change is here, or it waited long
    // enough, and the capture it follows itself is done.
    bool handOverReady();
    // Where the pacing stream's frame `frame` lies on the steady clock in µs, by its arrivals;
    // nothing before the first.
    std::optional<std::int64_t> frameTimeUs(std::uint64_t frame) const;
    // A follower whose predecessor is done, once its own frames can be placed: what it held goes
    // on from where that one ended.
    bool followerMayWrite() const;
    void takeOver();
    // Tells the capture that follows where this one's audio ends: at the pacing stream's frame
    // `endFrame`. Once, on the capture thread or, after it ended, on the thread that asked.
    void settleHandOver(std::uint64_t endFrame);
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
    CapturePlan m_plan;

    std::unique_ptr<PulseConnection> m_connection;
    PulseStreamHandle m_stream;
    pa_sample_spec m_spec{};
    pa_channel_map m_map{};
    bool m_mapUsable = false;
    int m_openResult = -1;
    std::size_t m_frameSize = 0;
    std::size_t m_batchLimit = 0; // bytes of a batch, whole frames
    std::size_t m_relaxedBatchLimit = 0;
    std::atomic<bool> m_relaxed{false};
    std::atomic<bool> m_fragmentChanged{false};

    std::unique_ptr<FormatConverter> m_converter;
    std::vector<float> m_accumulation; // raw frames as the server sends them, float unless m_pcm16
    bool m_pcm16 = false; // the pacing stream comes in 16 bits
    std::vector<std::int16_t> m_converted; // a batch as converted, at least two converter outputs
    std::size_t m_batchBytes = 0;
    // Frames of the pacing stream kept back so that the input's frames of the same moment are
    // there when a batch is mixed.
    std::size_t m_delayBytes = 0;
    std::uint64_t m_paceReceived = 0; // frames, holes included
    std::uint64_t m_paceWritten = 0;
    std::uint64_t m_paceNoted = 0;
    ArrivalClock m_paceClock{48000};
    std::optional<ServerLossWatch> m_lossWatch;
    pa_usec_t m_heartbeatDueUs = 0;
    PulseStreamHandle m_inputStream;
    std::unique_ptr<AlignedInput> m_input;
    std::unique_ptr<EchoCanceller> m_echoCanceller; // with an input, when the plan removes echo or noise
    // A batch's frames of the input, aligned, before they join the mix; and the output's side
    // before the mix, for its track.
    std::vector<float> m_inputSide;
    std::vector<float> m_outputSide;
    std::atomic<int> m_balance{0};
    // Each side of the mix, for its own file (CapturePlan::separateTracks).
    TrackRing* m_trackRing = nullptr;
    bool m_keepsTracks = false;
    std::unique_ptr<FormatConverter> m_outputTrackConverter;
    std::unique_ptr<FormatConverter> m_inputTrackConverter;
    std::vector<std::int16_t> m_outputTrackConverted;
    std::vector<std::int16_t> m_inputTrackConverted;
    bool m_inputDelivering = true;
    std::int64_t m_notPlayingSinceMs = -1;
    bool m_toldPlaying = true;
    std::array<ApplicationStream, kMostApplicationStreams> m_applicationStreams;
    std::int64_t m_continuesAfterMs = -1;
    AudioRing::Gap::Cause m_continuationCause = AudioRing::Gap::Cause::Outage;
    std::atomic<std::int64_t> m_lastAudioEndMs{-1};

    std::mutex m_questionsMutex;
    std::vector<std::unique_ptr<HeardPositionQuestion>> m_arrivingQuestions;
    bool m_questionsClosed = false; // under the mutex: the thread has ended
    std::atomic<bool> m_questionsArrived{false};
    std::vector<std::unique_ptr<OpenQuestion>> m_questions; // capture thread

    std::thread m_thread;
    std::atomic<bool> m_terminate{false};
    std::atomic<bool> m_handOver{false};
    std::atomic<std::int64_t> m_handOverUntilUs{-1};
    std::atomic<bool> m_exited{false}; // the thread left its loop
    std::shared_ptr<HandOver> m_handOverState; // set before m_handOver
    std::shared_ptr<HandOver> m_following;
    bool m_handOverDeadlineSet = false;
    // What a follower received while the capture before it still wrote: raw frames, kHeldMs at
    // most (allocated once).
    std::vector<std::uint8_t> m_held;
    std::atomic<bool> m_running{false};
    bool m_failed = false;
};

} // namespace aurevant
