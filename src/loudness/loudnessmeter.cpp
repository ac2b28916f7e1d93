#include "loudness/loudnessmeter.h"

#include <cmath>
#include <new>

namespace aurevant {

void LoudnessMeter::StateDeleter::operator()(ebur128_state* state) const
{
    ebur128_destroy(&state);
}

LoudnessMeter::LoudnessMeter(std::uint32_t rate, int channels)
    // The histogram keeps the memory fixed for recordings of any length, to within 0.05 LU.
    : m_state(ebur128_init(static_cast<unsigned>(channels), rate, EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM)),
      m_truePeak(channels)
{
    if (!m_state)
        throw std::bad_alloc();
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const std::int16_t* frames, int frameCount)
{
    if (frameCount <= 0)
        return;
    ebur128_add_frames_short(m_state.get(), frames, static_cast<std::size_t>(frameCount));
    m_truePeak.add(frames, frameCount);
}

std::optional<Loudness> LoudnessMeter::result() const
{
    double lufs = 0.0;
    if (ebur128_loudness_global(m_state.get(), &lufs) != EBUR128_SUCCESS || !std::isfinite(lufs))
        return std::nullopt;
    return Loudness{lufs, m_truePeak.peak()};
}

} // namespace aurevant
