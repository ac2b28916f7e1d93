#pragma once

#include "audio/audioring.h"
#include "audio/capturestate.h"
#include "audio/trackring.h"
#include "audio/waveformat.h"
#include "base/sourcechoice.h"

#include <QSet>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace aurevant {

class AudioRing;
class UserMessages;
class WakeUpSignal;

// The capture source as the program drives it: created at start (which lists the devices),
// opened on what the user chose to record, freed at close. Lets tests and the program use
// different sources.
class AudioSource : public CaptureState {
public:
    // Adapters found when the source was created; none means no sound device at all.
    virtual int adapterCount() const = 0;
    // The recording rate: the default output's rate.
    virtual int sampleRate() const = 0;
    // Told on the user-interface thread of the processes whose sound is recorded while one
    // application is (empty again when the capture changes over), so that their media player
    // can be found.
    using RecordedProcessesHandler = std::function<void(const QSet<quint32>& processIds)>;
    virtual void setRecordedProcessesHandler(RecordedProcessesHandler handler) { static_cast<void>(handler); }
    // Where the audio that process `processId` gives the server now will be heard in what is
    // recorded: how long after `capturedAt`, a position of the captured audio taken just before
    // (see RecordingController::capturedPosition). Told later on the user-interface thread; 0
    // when no stream of that process is recorded.
    using HeardDelayHandler = std::function<void(int heardLaterMs)>;
    virtual void measureHeardDelay(quint32 processId, std::uint64_t capturedAt, HeardDelayHandler answer)
    {
        static_cast<void>(processId);
        static_cast<void>(capturedAt);
        answer(0);
    }
    // What to record: before open, what open opens; after, an open capture changes over at once.
    virtual void setChoice(const SourceChoice& choice) = 0;
    // Opens the chosen source with the recording format.
    virtual bool open(const WaveFormat& format) = 0;
    // What is recorded, for the user ("Default output", a device, an application).
    virtual QString sourceDescription() const = 0;
    // Whether what is recorded plays: false while the application recorded has no stream at the
    // server, or the device has delivered digital silence for a while; true while that is not
    // known. Told on the user-interface thread as it changes.
    virtual bool sourcePlaying() const { return true; }
    using PlayingHandler = std::function<void(bool playing)>;
    virtual void setPlayingHandler(PlayingHandler handler) { static_cast<void>(handler); }
    // What lists the choices the user has now (empty without a sound server): a function that
    // holds nothing of the source, for a thread of its own, as it waits for the server.
    using SourceLister = std::function<std::vector<SourceOption>()>;
    virtual SourceLister sourceLister() const = 0;
    // Recording level, 0 to 100 (50 unchanged).
    virtual void setLevel(int position) = 0;
    // A mix's balance, -100 to 100 (SourceChoice::balance), taken at once.
    virtual void setBalance(int balance) { static_cast<void>(balance); }
    // Fewer, larger blocks (two a second instead of ten) while nobody watches the meter.
    virtual void setRelaxed(bool relaxed) = 0;
    // Idle, no stream is open and the output may suspend: nothing records or plays and nobody
    // watches the meter. Leaving idle opens the capture again before it returns.
    virtual void setIdle(bool idle) = 0;
    // Where the capture writes, for the recorder, which reads it on a thread of its own and tells
    // the gaps it meets (audio lost to a full ring or never captured): the ring, made by the first
    // open and kept for good (null before), and the signal that wakes its reader after each batch.
    struct CapturedAudio {
        std::shared_ptr<AudioRing> ring;
        std::shared_ptr<WakeUpSignal> wakeUp;
        // Each side of a mix that keeps tracks, in step with the ring; null for a source without.
        std::shared_ptr<TrackRing> tracks;
    };
    virtual CapturedAudio capturedAudio() const = 0;
};

// The program's source: the sound server's, by default the monitor of its default output.
std::unique_ptr<AudioSource> createSoundServerSource(UserMessages& messages);

} // namespace aurevant
