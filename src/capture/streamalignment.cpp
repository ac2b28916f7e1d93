#include "capture/streamalignment.h"

#include <algorithm>
#include <cmath>

namespace aurevant {

namespace {

// How a misalignment is steered away: half of it per second, and its sum over time so that a
// clock that is steadily off ends up in place (critically damped, settling in a few seconds).
constexpr double kSteeringPerSecond = 0.5;
constexpr double kSteeringPerSecondSquared = kSteeringPerSecond * kSteeringPerSecond / 4;
// The read step never moves further from 1 than this.
constexpr double kMostStepChange = 0.005;

// Cubic Hermite interpolation between the four frames around a position, `t` past the second.
float interpolate(float y0, float y1, float y2, float y3, float t)
{
    const float c1 = 0.5f * (y2 - y0);
    const float c2 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
    const float c3 = 0.5f * (y3 - y0) + 1.5f * (y1 - y2);
    return ((c3 * t + c2) * t + c1) * t + y1;
}

} // namespace

void ArrivalClock::note(std::int64_t nowUs, std::uint64_t framesReceived)
{
    const double value = static_cast<double>(nowUs) * m_rate / 1e6 - static_cast<double>(framesReceived);
    const std::optional<double> current = offset();
    if (current && value - *current > kLateMs * m_rate / 1000.0) {
        m_lateSmallest = m_lateInARow == 0 ? value : std::min(m_lateSmallest, value);
        if (++m_lateInARow < kLateArrivalsForRestart)
            return;
        const double restart = m_lateSmallest;
        reset();
        m_buckets[0] = {nowUs, restart, true};
        return;
    }
    m_lateInARow = 0;
    Bucket& bucket = m_buckets[static_cast<std::size_t>(m_current)];
    if (bucket.used && nowUs - bucket.startUs < kBucketUs) {
        bucket.smallest = std::min(bucket.smallest, value);
        return;
    }
    if (bucket.used)
        m_current = (m_current + 1) % kBuckets;
    m_buckets[static_cast<std::size_t>(m_current)] = {nowUs, value, true};
}

std::optional<double> ArrivalClock::offset() const
{
    std::optional<double> smallest;
    for (const Bucket& bucket : m_buckets) {
        if (bucket.used && (!smallest || bucket.smallest < *smallest))
            smallest = bucket.smallest;
    }
    return smallest;
}

void ArrivalClock::reset()
{
    m_buckets = {};
    m_current = 0;
    m_lateInARow = 0;
}

AlignedInput::AlignedInput(int channels, int rate, std::size_t capacityFrames)
    : m_rate(rate), m_fifo(channels, capacityFrames), m_clock(rate)
{ }

void AlignedInput::noteArrival(std::int64_t nowUs)
{
    m_clock.note(nowUs, m_fifo.end());
    m_lastArrivalUs = nowUs;
}

void AlignedInput::mixInto(float* mix, std::size_t count, std::uint64_t pacingStart, double pacingOffset)
{
    const std::optional<double> ownOffset = m_clock.offset();
    if (!ownOffset)
        return;
    // The frame of this stream that arrived with the pacing stream's frame pacingStart.
    const double target = static_cast<double>(pacingStart) + pacingOffset - *ownOffset;
    m_lastError = target - m_readPosition;
    // While the clocks are being learnt their offsets still move by a few milliseconds: each move
    // is steered away like any other error, since taking the position again at each would be heard
    // as a click and, on a steady tone, as a drop of its level.
    if (!m_positioned || std::abs(m_lastError) > kResyncMs * m_rate / 1000.0) {
        m_readPosition = target;
        m_positioned = true;
        ++m_positionsTaken;
        m_step = 1.0;
        m_errorSum = 0.0;
        m_lastError = 0.0;
    } else {
        m_errorSum += m_lastError * static_cast<double>(count) / m_rate;
        m_step = std::clamp(1.0 + (m_lastError * kSteeringPerSecond + m_errorSum * kSteeringPerSecondSquared) / m_rate,
            1.0 - kMostStepChange, 1.0 + kMostStepChange);
    }
    const auto channels = static_cast<std::size_t>(m_fifo.channels());
    const std::size_t capacity = m_fifo.capacity();
    const auto next = [capacity](std::size_t slot) { return slot + 1 == capacity ? 0 : slot + 1; };
    // The read position moves on by about a frame per frame: the slot of the first of the four
    // frames follows from the one before, and only a jump asks for a division.
    std::optional<std::uint64_t> previous;
    std::size_t slot = 0;
    for (std::size_t i = 0; i < count; ++i, mix += channels) {
        const double position = m_readPosition + static_cast<double>(i) * m_step;
        // std::floor, without the call it is on processors before SSE 4.1.
        auto frame = static_cast<std::int64_t>(position);
        if (static_cast<double>(frame) > position)
            --frame;
        const auto whole = static_cast<double>(frame);
        // A frame that is not held leaves the frame silent.
        if (frame < 1 || static_cast<std::uint64_t>(frame - 1) < m_fifo.begin() ||
            static_cast<std::uint64_t>(frame + 2) >= m_fifo.end())
            continue;
        const auto first = static_cast<std::uint64_t>(frame - 1);
        if (previous && first == *previous + 1)
            slot = next(slot);
        else if (previous != first)
            slot = m_fifo.slotOf(first);
        previous = first;
        const std::size_t s1 = next(slot);
        const std::size_t s2 = next(s1);
        const float* y0 = m_fifo.slotFrame(slot);
        const float* y1 = m_fifo.slotFrame(s1);
        const float* y2 = m_fifo.slotFrame(s2);
        const float* y3 = m_fifo.slotFrame(next(s2));
        const auto t = static_cast<float>(position - whole);
        if (channels == 2) {
            mix[0] += interpolate(y0[0], y1[0], y2[0], y3[0], t);
            mix[1] += interpolate(y0[1], y1[1], y2[1], y3[1], t);
            continue;
        }
        for (std::size_t channel = 0; channel < channels; ++channel)
            mix[channel] += interpolate(y0[channel], y1[channel], y2[channel], y3[channel], t);
    }
    m_readPosition += static_cast<double>(count) * m_step;
    const double keepFrom = std::floor(m_readPosition) - 1.0;
    if (keepFrom > 0.0)
        m_fifo.discardBefore(static_cast<std::uint64_t>(keepFrom));
}

BufferedInput::BufferedInput(int channels, std::size_t capacityFrames, std::size_t primeFrames, std::size_t slackFrames)
    : m_fifo(channels, capacityFrames), m_primeFrames(primeFrames), m_slackFrames(slackFrames)
{ }

void BufferedInput::mixInto(float* mix, std::size_t count)
{
    if (!m_playing) {
        if (m_fifo.size() < count + m_primeFrames)
            return;
        m_playing = true;
    }
    const std::size_t available = std::min(count, m_fifo.size());
    m_fifo.addOldestInto(mix, available);
    // Ran dry: the stream paused or ended; it plays again once it has gathered enough.
    if (available < count)
        m_playing = false;
    // Far ahead (another device's clock): back to the usual margin.
    if (m_fifo.size() > m_primeFrames + m_slackFrames)
        m_fifo.discardOldest(m_fifo.size() - m_primeFrames);
}

void BufferedInput::reset()
{
    m_fifo.clear();
    m_playing = false;
}

} // namespace aurevant
