/*
 * Adapts PulseSource to the AudioSource interface behind a factory function. Nearly every call
 * goes straight to the PulseSource held by value. The adapter itself keeps only the choice made
 * before the first open, which open then passes on; later choices go directly to the PulseSource.
 */
#include "capture/audiosource.h"

#include "capture/pulsesource.h"
#include "pulse/pulseconnection.h"

namespace aurevant {

namespace {

// The sound server's source as the program uses it: what the user chose, the default output's
// monitor unless told otherwise.
class SoundServerSource final : public AudioSource {
public:
    explicit SoundServerSource(UserMessages& messages) : m_source(messages) { }

    int adapterCount() const override { return static_cast<int>(m_source.devices().size()); }
    int sampleRate() const override { return m_source.sampleRate(); }
    void setRecordedProcessesHandler(RecordedProcessesHandler handler) override
    {
        m_source.setRecordedProcessesHandler(std::move(handler));
    }
    void measureHeardDelay(quint32 processId, std::uint64_t capturedAt, HeardDelayHandler answer) override
    {
        m_source.measureHeardDelay(processId, capturedAt, std::move(answer));
    }
    void setChoice(const SourceChoice& choice) override
    {
        if (m_opened)
            m_source.setChoice(choice);
        else
            m_choice = choice;
    }
    bool open(const WaveFormat& format) override
    {
        // Set before the outcome is known, so that even after a failed or waiting open a new
        // choice reaches m_source.
        m_opened = true;
        if (m_source.devices().empty()) {
            // awaitServer takes only a format, so the choice has to be handed over first. The
            // false below means that no capture runs yet, while the source keeps asking for a
            // server.
            m_source.setChoice(m_choice);
            m_source.awaitServer(format);
            return false;
        }
        return m_source.open(m_choice, format);
    }
    QString sourceDescription() const override { return m_opened ? m_source.sourceDescription() : QString(); }
    bool sourcePlaying() const override { return m_source.sourcePlaying(); }
    void setPlayingHandler(PlayingHandler handler) override { m_source.setPlayingHandler(std::move(handler)); }
    SourceLister sourceLister() const override
    {
        // Captures nothing, so the lister may outlive this source and run without touching
        // m_source.
        return [] {
            try {
                return listSourceOptions(std::string());
            } catch (const PulseError&) {
                // A PulseError gives an empty list, which the caller cannot tell from a server
                // with nothing to offer.
                return std::vector<SourceOption>();
            }
        };
    }
    void setLevel(int position) override { m_source.setLevel(position); }
    void setBalance(int balance) override { m_source.setBalance(balance); }
    void setRelaxed(bool relaxed) override { m_source.setRelaxed(relaxed); }
    void setIdle(bool idle) override { m_source.setIdle(idle); }
    // The pointers are null until the first open has made the ring.
    CapturedAudio capturedAudio() const override { return {m_source.ring(), m_source.wakeUp(), m_source.tracks()}; }
    bool isSourceActive() const override { return m_source.isSourceActive(); }
    bool isCaptureRunning() const override { return m_source.isCaptureRunning(); }
    bool waitingForServer() const override { return m_source.waitingForServer(); }

private:
    PulseSource m_source;
    SourceChoice m_choice;
    bool m_opened = false;
};

} // namespace

// The source keeps a reference to `messages`, which must outlive it.
std::unique_ptr<AudioSource> createSoundServerSource(UserMessages& messages)
{
    return std::make_unique<SoundServerSource>(messages);
}

} // namespace aurevant
