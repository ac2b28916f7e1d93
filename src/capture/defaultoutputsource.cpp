/*
 * Adapts the sound server's capture to the AudioSource interface, so that callers open the default
 * output without naming a device. Calls are forwarded to one PulseSource held by value, which
 * keeps the state. The logic added here is in openDefault, which picks between selecting and
 * waiting, and in takeCapturedAudio, which hands on the ring with its wake-up signal.
 */
#include "capture/audiosource.h"

#include "capture/pulsesource.h"

namespace aurevant {

namespace {

// The sound server's source as the program uses it: always the default output's monitor.
class DefaultOutputSource final : public AudioSource {
public:
    explicit DefaultOutputSource(UserMessages& messages) : m_source(messages) { }

    int adapterCount() const override { return static_cast<int>(m_source.devices().size()); }
    int sampleRate() const override { return m_source.sampleRate(); }
    void setBlockHandler(BlockHandler handler) override { m_source.setBlockTarget(std::move(handler)); }
    void setAudioLostHandler(AudioLostHandler handler) override { m_source.setAudioLostHandler(std::move(handler)); }
    bool openDefault(const WaveFormat& format) override
    {
        // With no devices listed there is nothing to select, so the format goes to awaitServer and
        // false means not open yet.
        if (m_source.devices().empty()) {
            m_source.awaitServer(format);
            return false;
        }
        return m_source.selectDevice(m_source.defaultAdapter(), m_source.defaultEndpoint(), format);
    }
    void setLevel(int position) override { m_source.setLevel(position); }
    void setRelaxed(bool relaxed) override { m_source.setRelaxed(relaxed); }
    void setIdle(bool idle) override { m_source.setIdle(idle); }
    CapturedAudio takeCapturedAudio() override
    {
        if (!m_source.ring())
            return {};
        // Comes after the ring check, so a call that returns nothing leaves the reading as it was.
        m_source.leaveReadingToOthers();
        return {m_source.ring(), m_source.wakeUp()};
    }
    bool isSourceActive() const override { return m_source.isSourceActive(); }
    bool isCaptureRunning() const override { return m_source.isCaptureRunning(); }
    bool waitingForServer() const override { return m_source.waitingForServer(); }

private:
    PulseSource m_source;
};

} // namespace

std::unique_ptr<AudioSource> createDefaultOutputSource(UserMessages& messages)
{
    return std::make_unique<DefaultOutputSource>(messages);
}

} // namespace aurevant
