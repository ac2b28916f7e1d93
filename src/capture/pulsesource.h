#pragma once

#include "audio/audioring.h"
#include "audio/capturestate.h"
#include "audio/trackring.h"
#include "audio/wakeupsignal.h"
#include "audio/waveformat.h"
#include "base/sourcechoice.h"
#include "capture/captureplan.h"
#include "capture/pulsedevices.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace aurevant {

class PulseCaptureThread;
class SilenceRenderer;
class UserMessages;

// The program's single entry to the sound server for recording: lists the endpoints, takes the
// default sink's rate as the recording rate, opens what the source choice names (an output's
// monitor, an input, both mixed, or one application's streams at the default output's pace) with
// a capture thread and, for an output, a silence renderer, and holds the recording gain. It
// follows the server: a new default output or input is recorded from then on where the choice
// follows the default, a named device that goes is replaced by the default one (the user told),
// and a lost server is reconnected to when it comes back, the user told once if it stays away,
// and the time it was away is recorded as silence. Owns both threads and the ring the capture
// writes into, which holds kRingSeconds so that a stall of its reader loses nothing. Every method
// runs on the user-interface thread.
class PulseSource final : public CaptureState {
public:
    static constexpr int kDefaultRate = 44100;
    // How long a lost server may stay away before the user is told; the source waits on after.
    static constexpr int kServerPatienceMs = 10000;
    // Reconnection attempts come this often at first, so that a server that restarts, however
    // long it takes, is recorded again within a quarter of a second; a refused connection costs
    // next to nothing. After kFastRetryPeriodMs (no server at all) every kSlowRetryMs.
    static constexpr int kFastRetryMs = 250;
    static constexpr int kFastRetryPeriodMs = 60000;
    static constexpr int kSlowRetryMs = 2000;
    static constexpr int kRingSeconds = 60;

    // server: the server address as libpulse takes it; empty for the user's default server.
    explicit PulseSource(UserMessages& messages, std::string server = std::string());
    ~PulseSource() override;
    PulseSource(const PulseSource&) = delete;
    PulseSource& operator=(const PulseSource&) = delete;

    // Told on this thread of the processes whose streams the capture of one application records
    // (see AudioSource::setRecordedProcessesHandler).
    using RecordedProcessesHandler = std::function<void(const QSet<quint32>& processIds)>;
    void setRecordedProcessesHandler(RecordedProcessesHandler handler)
    {
        m_recordedProcessesHandler = std::move(handler);
    }

    // Told on this thread when what is recorded stops or starts playing (see sourcePlaying).
    using PlayingHandler = std::function<void(bool playing)>;
    void setPlayingHandler(PlayingHandler handler) { m_playingHandler = std::move(handler); }
    // Whether what is recorded plays: false while the application recorded has no stream at the
    // server, or the device delivers digital silence (PulseCaptureThread::kNoStreamMs,
    // kDigitalSilenceMs); true while no capture runs, as nothing is known then.
    bool sourcePlaying() const { return m_sourcePlaying; }

    void enumerateDevices();
    // No sound server answers (or none has an output yet): asks again with back-off until one
    // does, and opens its default output's monitor with `format` then. Told once when the wait is
    // long, withdrawn when the audio comes.
    void awaitServer(const WaveFormat& format);
    bool waitingForServer() const override { return m_awaitingServer; }
    // Closes what is open and opens what `choice` names with the recording format. False when it
    // could not be opened or its endpoint was not active at enumeration.
    bool open(const SourceChoice& choice, const WaveFormat& format);
    // The same for one endpoint of the list: an output (followed while it is the default) or an input.
    bool selectDevice(int adapter, int endpoint, const WaveFormat& format);
    // From now on: an open capture changes over at once, without a gap; a closed one opens so later.
    void setChoice(const SourceChoice& choice);
    const SourceChoice& choice() const { return m_choice; }
    // What is recorded, for the user: "Default output", a device's description, an application.
    QString sourceDescription() const;
    // Stops the capture thread, then the silence renderer, and any reconnection. What the capture
    // wrote before stays in the ring for its reader.
    void closeDevice();
    // True while the server is gone and the source tries to reach it again.
    bool reconnecting() const { return m_lostTimer.isValid(); }
    void setServerPatience(int milliseconds) { m_serverPatienceMs = milliseconds; }
    // How much audio the ring holds; before the first open or awaitServer, which make it.
    void setRingMilliseconds(int milliseconds) { m_ringMs = milliseconds; }
    // The ring the capture writes into, for a reader on a thread of its own: made by the first
    // open or awaitServer (null before), then kept for good, whatever is opened later. Every
    // batch written into it is followed by a wake-up; the reader watches wakeUp()'s descriptor.
    std::shared_ptr<AudioRing> ring() const { return m_ring; }
    std::shared_ptr<WakeUpSignal> wakeUp() const { return m_wakeUp; }
    // Each side of a mix that keeps tracks, beside the ring (made with it, its memory taken by
    // the first capture that keeps tracks).
    std::shared_ptr<TrackRing> tracks() const { return m_tracks; }

    // Where the audio that process `processId` gives the server now will be heard in what the
    // capture records: how long after `capturedAt` (the ring's written bytes, taken just before).
    // Told on this thread; 0 when the capture records no stream of that process.
    using HeardDelayHandler = std::function<void(int heardLaterMs)>;
    void measureHeardDelay(quint32 processId, std::uint64_t capturedAt, HeardDelayHandler answer);

    bool isSourceActive() const override;
    bool isCaptureRunning() const override;
    // Milliseconds of audio lost so far because the ring was full.
    std::int64_t lostAudioMs() const;

    // position 0..100: gain position / 50.
    void setLevel(int position);
    float gain() const { return m_gain.load(std::memory_order_relaxed); }
    // A mix's balance (SourceChoice::balance), at once, also for captures opened later.
    void setBalance(int balance);
    // Two blocks a second instead of ten (see PulseCaptureThread::setRelaxed), also for captures
    // opened later.
    void setRelaxed(bool relaxed);
    // Closes the capture and its silence stream while nothing needs them, so that the output can
    // suspend, and opens them again (before returning) when something does. A capture that is
    // away or not open is left to its own retries.
    void setIdle(bool idle);
    bool idle() const { return m_idle; }

    int sampleRate() const { return m_sampleRate; }
    const PulseDeviceList& devices() const { return m_devices; }
    int defaultAdapter() const { return m_defaultAdapter; }
    int defaultEndpoint() const { return m_defaultEndpoint; }
    // The streams the capture has open, or had last.
    const CapturePlan& openPlan() const { return m_openPlan; }

private:
    const PulseDevice* endpointAt(int adapter, int endpoint) const;
    const PulseDevice* endpointById(const QString& id, int flow) const;
    QString describe(const QString& id, int flow) const;
    void showError(const QString& text);
    // Reads the device list with the default sink's adapter first. The default sink's rate, or 0
    // when the server names no default sink. Throws PulseError.
    int listDevices();
    // The streams `choice` names in the device list; a named device the server does not have
    // gives way to the default one, and `missing` gets its name.
    CapturePlan planFor(const SourceChoice& choice, QString* missing) const;
    // Opens the plan; throws PulseError when the server cannot be reached or it has no endpoint.
    bool openPlan(const CapturePlan& plan, UserMessages& messages);
    void tellReplacedDevice(const QString& missing);
    void inputDeliveringChanged(bool delivering);
    void tellPlaying(bool playing);
    // A capture whose stream is open and fills the server's buffer, not yet started.
    struct PendingCapture {
        std::unique_ptr<PulseCaptureThread> thread;
        int generation = 0;
        bool opened = false;
    };
    // Throws PulseError when the server cannot be reached.
    PendingCapture connectCapture(const CapturePlan& plan, UserMessages& messages);
    void startCapture(PendingCapture capture, const CapturePlan& plan);
    // `newChoice`: the user chose other audio, which follows without any gap.
    void switchCapture(const CapturePlan& plan, bool newChoice);
    void reapEndedCaptures();
    void prepareRing();
    // Runs `call` on this thread later, unless the source is gone by then. Any thread.
    void post(std::function<void()> call);
    void stopCapture();
    // The server announced a change: what the choice names now is recorded from now on.
    void followServer();
    void connectionLost(const QString& reason);
    void retryConnection();
    // Opens what the choice names now, quietly. With `onlyWhenChanged` an open capture of the same
    // streams is kept; `newChoice` as for switchCapture. False when it could not be opened.
    bool openChosen(bool onlyWhenChanged, bool newChoice = false);

    UserMessages& m_messages;
    std::string m_server;
    PulseDeviceList m_devices;
    int m_defaultAdapter = 0;
    int m_defaultEndpoint = 0;
    QString m_defaultSinkId;
    QString m_defaultSourceId;
    int m_sampleRate = kDefaultRate;
    SourceChoice m_choice;
    CapturePlan m_openPlan;
    QString m_toldMissing; // the named device the user was told is gone
    WaveFormat m_format;
    bool m_loopback = false;
    std::atomic<float> m_gain{1.0f};
    int m_balance = 0;
    bool m_relaxed = false;
    int m_ringMs = kRingSeconds * 1000;
    std::shared_ptr<AudioRing> m_ring;
    std::shared_ptr<TrackRing> m_tracks;
    std::shared_ptr<WakeUpSignal> m_wakeUp;
    // The end of the last audio captured before the server was lost, on the steady clock; -1
    // while nothing is missing.
    std::int64_t m_missingSinceMs = -1;
    std::int64_t m_lastAudioEndMs = -1;
    std::unique_ptr<PulseCaptureThread> m_captureThread;
    // Captures of an output left that still hand over what it played before the change, oldest
    // first; released as they end.
    std::vector<std::unique_ptr<PulseCaptureThread>> m_endingCaptures;
    QTimer m_reapTimer;
    std::unique_ptr<SilenceRenderer> m_silenceRenderer;
    // Each capture is numbered; only the reports of the one running count.
    int m_generation = 0;
    int m_liveGeneration = 0;
    QTimer m_retryTimer;
    QElapsedTimer m_lostTimer;
    QString m_lossText;
    bool m_lossReported = false;
    bool m_awaitingServer = false;
    bool m_idle = false;
    bool m_idleWanted = false; // kept for a capture that comes back while idle
    int m_serverPatienceMs = kServerPatienceMs;
    RecordedProcessesHandler m_recordedProcessesHandler;
    QSet<quint32> m_recordedProcesses; // of the live capture
    PlayingHandler m_playingHandler;
    bool m_sourcePlaying = true; // of the live capture
    QObject m_context; // posted calls die with the source
};

} // namespace aurevant
