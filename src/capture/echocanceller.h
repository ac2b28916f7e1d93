#pragma once

#include "base/chandle.h"

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace aurevant {

// Removes from a microphone what the output played into it (a call on loudspeakers), and
// optionally its steady noise. The echo's delay, up to kLongestDelayMs, is found by correlating
// the two; an adaptive filter of kFilterMs (speexdsp's MDF) around that delay then subtracts the
// echo, which leaves the microphone's own sound as it was while both sound at once. Works in
// frames of about 10 ms, so its output lags its input by exactly latencyFrames(). Everything is
// allocated at construction; process() runs on the capture thread.
class EchoCanceller {
public:
    static constexpr int kLongestDelayMs = 320;
    // The filter starts this long before the delay found, for reflections and an estimate a little
    // late.
    static constexpr int kFilterLeadMs = 10;
    static constexpr int kFilterMs = 40;

    struct Processing {
        bool removeEcho = true;
        // The microphone's steady noise is lowered too (speexdsp's preprocessor, each channel).
        bool reduceNoise = false;
    };

    EchoCanceller(int channels, int rate, Processing processing);

    // The microphone's `frames` interleaved frames, processed in place; `output` holds the output's
    // frames of the same moments, with the same channels.
    void process(float* microphone, const float* output, std::size_t frames);
    // How fast the microphone's frames given to process() were read, in frames of the microphone
    // per frame of the output (AlignedInput::step()). Its long-run average follows the two
    // clocks; where it strays from that the echo moves in the microphone, and the output is read
    // moved with it, so that the filter need not follow.
    void setMicrophoneStep(double step) { m_step = step; }
    // How far the processed microphone lags what was given to process().
    std::size_t latencyFrames() const { return m_frame; }
    // The echo's delay found, in frames; -1 while none is known.
    int echoDelayFrames() const { return m_echoDelay; }

private:
    void processFrame();
    // The output for the frame being gathered, read m_filterDelay less m_wander back.
    float delayedOutput() const;
    void noteDecimated(float microphone, float output);
    void decideDelay();

    int m_channels;
    int m_rate;
    bool m_removeEcho;
    std::size_t m_frame;
    CHandle<SpeexEchoState, speex_echo_state_destroy> m_echo;
    std::vector<CHandle<SpeexPreprocessState, speex_preprocess_state_destroy>> m_noise;

    // The frame being gathered and the one processed before it, which process() hands out; the
    // filter's frames, mono.
    std::size_t m_filled = 0;
    std::vector<float> m_gathered;
    std::vector<float> m_processed;
    std::vector<std::int16_t> m_microphone16;
    std::vector<std::int16_t> m_output16;
    std::vector<std::int16_t> m_result16;
    std::vector<std::int16_t> m_channel16;

    // The output, mono, as far back as the longest delay; the filter reads it m_filterDelay late,
    // less what the microphone's reading strayed (m_wander, in frames).
    std::vector<float> m_history;
    std::size_t m_historyWrite = 0;
    std::size_t m_filterDelay = 0;
    double m_step = 1.0;
    double m_averageStep = 1.0;
    double m_wander = 0.0;
    int m_echoDelay = -1;

    // The delay search: both signals averaged down to about kSearchRate, whitened, and their
    // correlation at every delay, forgotten over about a second.
    int m_decimation;
    int m_decimatedCount = 0;
    float m_microphoneSum = 0.0f;
    float m_outputSum = 0.0f;
    float m_previousMicrophone = 0.0f;
    float m_previousOutput = 0.0f;
    std::vector<float> m_decimatedOutput; // a ring newest first from m_decimatedNewest, held twice
    std::size_t m_decimatedNewest = 0;
    std::vector<float> m_correlation;
    std::size_t m_sinceDecay = 0;
    std::size_t m_sinceDecision = 0;
    int m_candidate = -1;
    float m_outputEnergy = 0.0f;
    float m_microphoneEnergy = 0.0f;
};

} // namespace aurevant
