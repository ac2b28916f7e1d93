/*
 * Adapts a TPulseSource to the AudioSource interface by forwarding calls to the one source it
 * holds by value, so both live and die together. The factory at the end is the way in, because the
 * class itself has internal linkage.
 */
#include "mainwindow/audiosource.h"

#include "capture/pulsesource.h"

namespace {

// The main window's view of the sound server's source: the default output's monitor.
class PulseAudioSource final : public AudioSource {
public:
    explicit PulseAudioSource(UserMessages& messages) : m_source(messages) { }

    int adapterCount() const override { return static_cast<int>(m_source.devices().size()); }
    int samplerate() const override { return m_source.samplerate(); }
    void setBlockHandler(BlockHandler handler) override { m_source.setBlockTarget(std::move(handler)); }
    bool openDefault(const WaveFormat& format) override
    {
        // Adapter and endpoint are asked for afresh on each call, so nothing chosen earlier is
        // remembered here.
        return m_source.SelectDevice(m_source.defaultAdapter(), m_source.defaultEndpoint(), format);
    }
    void SetLevel(int position) override { m_source.SetLevel(position); }
    bool IsSourceActive() const override { return m_source.IsSourceActive(); }
    bool isCaptureRunning() const override { return m_source.isCaptureRunning(); }

private:
    TPulseSource m_source;
};

} // namespace

std::unique_ptr<AudioSource> createPulseAudioSource(UserMessages& messages)
{
    return std::make_unique<PulseAudioSource>(messages);
}
