/*
 * Measures lost audio as the gap between the frames that the elapsed time should have brought and
 * those counted, from the start of the first long hand-over.
 */
#include "capture/dropwatch.h"

void DropWatch::handOverStarted(std::uint64_t framesRead, std::int64_t nowMs)
{
    m_handOverFrames = framesRead;
    m_handOverStartMs = nowMs;
}

void DropWatch::handOverEnded(std::int64_t nowMs)
{
    if (nowMs - m_handOverStartMs < kLongWaitMs)
        return;
    // Stalls in a row count as one, from the first.
    if (!m_checking) {
        m_checking = true;
        m_anchorFrames = m_handOverFrames;
        m_anchorMs = m_handOverStartMs;
    }
    // A further long wait postpones the check but keeps the anchor.
    m_settledAtMs = nowMs + kSettleMs;
}

DropWatch::Loss DropWatch::caughtUp(std::uint64_t framesRead, std::int64_t nowMs)
{
    if (!m_checking || nowMs < m_settledAtMs)
        return {};
    m_checking = false;
    const std::int64_t expected = (nowMs - m_anchorMs) * m_rate / 1000;
    const auto arrived = static_cast<std::int64_t>(framesRead - m_anchorFrames);
    // At 48000 Hz, 5000 ms expect 240000 frames; 216000 arrived means 500 ms lost.
    const std::int64_t lostMs = (expected - arrived) * 1000 / m_rate;
    if (lostMs <= kToleranceMs)
        return {};
    return {lostMs, nowMs - m_anchorMs};
}
