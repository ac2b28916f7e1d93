// The alignment of an input to the output's pace, on simulated devices whose clocks drift apart
// and whose pieces arrive late by a random few milliseconds; and the buffering of an
// application's streams.
#include "capture/streamalignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <numbers>
#include <random>
#include <vector>

using namespace aurevant;

namespace {

constexpr int kRate = 48000;
// A slow tone whose phase tells the time it was captured: on the left sin, on the right cos.
constexpr double kClockTone = 5.0;

struct Simulation {
    double driftPpm = 0.0;
    double inputLatencyMs = 0.0;
    int pieceMs = 40;
    int seconds = 600;
    // Time (µs) at which the input stops delivering, and for how long.
    std::int64_t stallFromUs = -1;
    std::int64_t stallUs = 0;
    // How late the pieces of each stream arrive, at most (a random part of it each); busy, seldom
    // much less than that.
    double outputLatenessMs = 4.0;
    double inputLatenessMs = 4.0;
    bool busy = false;
};

struct Outcome {
    double worstErrorMs = 0.0;
    double lastErrorMs = 0.0;
    double worstStepJump = 0.0;
    int positionsTaken = 0;
};

// The output delivers pieces of pieceMs on the steady clock; the input delivers pieces of its own
// frames, which it counts at a rate driftPpm off. Each batch of 100 ms of the output, kept back
// by 150 ms as the capture keeps it, gets the input mixed in; the mixed clock tone is compared
// with the time of the output's frames.
Outcome simulate(const Simulation& s)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    auto jitter = [&](std::mt19937& generator) {
        const double u = uniform(generator);
        return s.busy ? std::sqrt(std::sqrt(u)) : u;
    };
    const double inputRate = kRate * (1.0 + s.driftPpm * 1e-6);
    AlignedInput input(2, kRate, kRate * 2);
    ArrivalClock outputClock(kRate);
    const std::size_t piece = static_cast<std::size_t>(kRate) * static_cast<std::size_t>(s.pieceMs) / 1000;
    const std::size_t batch = kRate / 10;
    const std::size_t delay = kRate * 150 / 1000;
    std::vector<float> inputPiece(piece * 2);
    std::vector<float> mix(batch * 2);

    std::uint64_t outputReceived = 0;
    std::uint64_t outputWritten = 0;
    std::uint64_t inputSent = 0;
    Outcome outcome;
    double lastStep = 1.0;
    const std::int64_t endUs = static_cast<std::int64_t>(s.seconds) * 1000000;
    std::int64_t nextOutputUs = s.pieceMs * 1000;
    auto nextInputUs = [&] {
        return static_cast<std::int64_t>(static_cast<double>(inputSent + piece) / inputRate * 1e6);
    };
    while (nextOutputUs < endUs) {
        if (nextInputUs() < nextOutputUs) {
            const std::int64_t capturedUs = nextInputUs();
            for (std::size_t i = 0; i < piece; ++i) {
                const double t = static_cast<double>(inputSent + i) / inputRate;
                inputPiece[2 * i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * kClockTone * t));
                inputPiece[2 * i + 1] = static_cast<float>(0.5 * std::cos(2 * std::numbers::pi * kClockTone * t));
            }
            inputSent += piece;
            const bool stalled =
                s.stallFromUs >= 0 && capturedUs >= s.stallFromUs && capturedUs < s.stallFromUs + s.stallUs;
            if (!stalled) {
                input.push(inputPiece.data(), piece);
                const auto arrivalUs = capturedUs +
                    static_cast<std::int64_t>((s.inputLatencyMs + s.inputLatenessMs * jitter(random)) * 1000);
                input.noteArrival(arrivalUs);
            }
            continue;
        }
        outputReceived += piece;
        outputClock.note(
            nextOutputUs + static_cast<std::int64_t>(s.outputLatenessMs * 1000 * jitter(random)), outputReceived);
        nextOutputUs += s.pieceMs * 1000;
        while (outputReceived - outputWritten >= batch + delay) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            input.mixInto(mix.data(), batch, outputWritten, *outputClock.offset());
            outcome.worstStepJump = std::max(outcome.worstStepJump, std::abs(input.step() - lastStep));
            lastStep = input.step();
            // The time the mixed tone tells, against the time of the output's frame.
            for (std::size_t i = 0; i < batch; i += batch / 4) {
                if (mix[2 * i] == 0.0f && mix[2 * i + 1] == 0.0f)
                    continue;
                const double told = std::atan2(mix[2 * i], mix[2 * i + 1]) / (2 * std::numbers::pi * kClockTone);
                const double actual = static_cast<double>(outputWritten + i) / kRate;
                double difference = std::remainder(told - actual, 1.0 / kClockTone) * 1000.0;
                difference -= s.inputLatencyMs;
                if (outputWritten > static_cast<std::uint64_t>(kRate))
                    outcome.worstErrorMs = std::max(outcome.worstErrorMs, std::abs(difference));
                outcome.lastErrorMs = difference;
            }
            outputWritten += batch;
        }
    }
    outcome.positionsTaken = input.positionsTaken();
    return outcome;
}

} // namespace

TEST(AlignedInput, StaysAlignedOverTenMinutesOfDriftWithoutJumps)
{
    // Drift as USB microphones show it, either way; the pieces arrive up to 4 ms late.
    for (const auto& [ppm, seconds] : {std::pair{0.0, 120}, std::pair{-300.0, 600}, std::pair{1000.0, 600}}) {
        Simulation s;
        s.driftPpm = ppm;
        s.seconds = seconds;
        const Outcome outcome = simulate(s);
        EXPECT_LT(outcome.worstErrorMs, 20.0) << ppm << " ppm";
        EXPECT_LT(std::abs(outcome.lastErrorMs), 2.0) << ppm << " ppm";
        // The read rate moves by well under 0.1% from one batch to the next: a pitch change of
        // under two cents (an ear notices five), and no step in the wave.
        EXPECT_LT(outcome.worstStepJump, 1e-3) << ppm << " ppm";
        std::cout << ppm << " ppm: worst " << outcome.worstErrorMs << " ms, last " << outcome.lastErrorMs << " ms"
                  << std::endl;
    }
}

// A busy computer: the pieces of both streams reach the capture late by up to tens of
// milliseconds, so that the offsets the clocks learn move for a while. The input is steered into
// place and never repositioned, which on a steady tone is heard as a click and a drop in level.
TEST(AlignedInput, IsSteeredRatherThanRepositionedWhileItsPiecesComeLate)
{
    for (const auto& [outputLatenessMs, inputLatenessMs] : {std::pair{30.0, 10.0}, std::pair{15.0, 15.0}}) {
        Simulation s;
        s.seconds = 20;
        s.pieceMs = 16;
        s.outputLatenessMs = outputLatenessMs;
        s.inputLatenessMs = inputLatenessMs;
        s.busy = true;
        const Outcome outcome = simulate(s);
        // Each clock's offset is late by the least lateness it saw: the two may stay a few
        // milliseconds apart, well within what a mix allows.
        EXPECT_EQ(outcome.positionsTaken, 1) << outputLatenessMs << " / " << inputLatenessMs << " ms late";
        EXPECT_LT(outcome.worstErrorMs, 20.0);
        std::cout << outputLatenessMs << " / " << inputLatenessMs << " ms late: positioned " << outcome.positionsTaken
                  << " times, worst " << outcome.worstErrorMs << " ms, last " << outcome.lastErrorMs << " ms"
                  << std::endl;
    }
}

TEST(AlignedInput, FindsItsPlaceAgainAfterAStall)
{
    // The device stops for 3 s (a suspended microphone) and goes on, late by that much.
    Simulation s;
    s.driftPpm = 200.0;
    s.seconds = 30;
    s.stallFromUs = 10'000'000;
    s.stallUs = 3'000'000;
    const Outcome outcome = simulate(s);
    EXPECT_LT(std::abs(outcome.lastErrorMs), 5.0);
}

TEST(BufferedInput, PlaysInOrderOnceGatheredAndPausesWhenDry)
{
    BufferedInput input(1, 1000, 30, 200);
    std::vector<float> frames(50);
    for (std::size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<float>(i + 1);
    std::vector<float> mix(40, 0.0f);

    input.push(frames.data(), 50);
    input.mixInto(mix.data(), 40); // 50 < 40 + 30: still gathering
    EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](float v) { return v == 0.0f; }));
    input.push(frames.data(), 50);
    input.mixInto(mix.data(), 40);
    EXPECT_EQ(mix[0], 1.0f);
    EXPECT_EQ(mix[39], 40.0f);

    // 60 left: one batch, then 20 and dry; the rest of that batch is silence.
    std::fill(mix.begin(), mix.end(), 0.0f);
    input.mixInto(mix.data(), 40);
    EXPECT_EQ(mix[0], 41.0f);
    std::fill(mix.begin(), mix.end(), 0.0f);
    input.mixInto(mix.data(), 40);
    EXPECT_EQ(mix[19], 50.0f);
    EXPECT_EQ(mix[20], 0.0f);
    EXPECT_TRUE(input.drained());

    // A stream far ahead is cut back to its margin.
    std::vector<float> lots(400, 1.0f);
    input.push(lots.data(), 400);
    input.mixInto(mix.data(), 40);
    std::fill(mix.begin(), mix.end(), 0.0f);
    int played = 0;
    while (!input.drained()) {
        input.mixInto(mix.data(), 10);
        played += 10;
    }
    EXPECT_LE(played, 40);
}
