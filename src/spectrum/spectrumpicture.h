#pragma once

#include "spectrum/spectrumanalyzer.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <vector>

namespace aurevant {

// One frame of the spectrum display after another on a fixed 127 × 38 picture: the analysis of a
// buffer, the picture of the current mode with falling bars and held peaks, and the fading,
// drifting trail of the frames before. Owns its pictures (32-bit), allocated once, and a copy of the
// samples last analysed, which grows only for a larger buffer than before; a frame allocates
// nothing. User-interface thread.
class SpectrumPicture {
public:
    static constexpr int kWidth = 127;
    static constexpr int kHeight = 38;
    static constexpr int kColumns = 128;
    static constexpr int kBands = 25;
    static constexpr int kBarFall = 3;
    static constexpr int kPeakHold = 10;
    static constexpr int kPeakFall = 1;
    static constexpr int kTrailAlpha = 6;

    SpectrumPicture(QRgb back, QRgb fore);

    // The picture behind the textured bands and the lit segment that fills them.
    void setBackground(const QImage& background);
    void setSegment(const QImage& segment);

    VisualMode mode() const { return m_mode; }
    // Starts the mode from an empty picture, without bars or peaks.
    void setMode(VisualMode mode);
    // The next mode, after the last the first.
    void stepMode();
    // Empties the pictures, the bars, the peaks and the analysis.
    void clear();

    // Analyses the first refresh period of `length` bytes of 16-bit interleaved samples and draws
    // one frame.
    void drawBuffer(const std::int16_t* samples, int length, int intervalMs, int rate, int channels);
    // Draws one frame from values already analysed for the current mode; `channels` is the level
    // pictures' row count.
    void drawAnalysed(const SpectrumAnalyzer::Result& result, int channels);

    const QImage& output() const { return m_output; }
    // The frame just drawn, before the trail is blended in.
    const QImage& work() const { return m_work; }
    const SpectrumAnalyzer::Result& result() const { return m_result; }
    int bar(int column) const { return m_bars[static_cast<std::size_t>(column)]; }
    int peak(int column) const { return m_peaks[static_cast<std::size_t>(column)]; }
    // What the last buffer was: its bytes, the bytes analysed, its rate and channels.
    struct Input {
        int length = 0, analysed = 0, rate = 0, channels = 0;
    };
    const Input& lastInput() const { return m_lastInput; }
    int analysedBytes() const { return m_lastInput.analysed; }
    int framesDrawn() const { return m_framesDrawn; }

    // The themed picture behind the textured bands: unlit segments on every odd row.
    static QImage themedBackground(QRgb back, QRgb unlit);
    // A lit 4-pixel segment column: lit on the even rows.
    static QImage themedSegment(QRgb back, QRgb lit);

    // out = (first × (32 − alpha) + second × alpha) >> 5 for every byte of two equal-size pictures.
    static void blend(const QImage& first, const QImage& second, int alpha, QImage& out);

private:
    void drawFrame(int channels);
    void drawMode();
    void drawBands(bool textured, bool hatched);
    void drawColumns(bool asLine, bool asLines);
    void drawWave(bool fromAxis);
    void drawLevels(bool hatched);
    int fallingBar(int column, int value);
    // The standard peak rule; true when the mark is drawn.
    bool followPeak(int column, int value, int holdTime);
    void fillRect(int x1, int y1, int x2, int y2);
    void hatchRect(int x1, int y1, int x2, int y2, bool diagonal);
    // A line from (x0, y0) up to but without (x1, y1).
    void line(int x0, int y0, int x1, int y1);
    void plot(int x, int y);
    void blit(const QImage& source, int width, int height, int x, int y);
    void fill(QImage& image, QRgb colour);
    void shiftOntoTrail(int dx, int dy);

    QRgb m_back;
    QRgb m_fore;
    VisualMode m_mode = VisualMode::Fft2;
    int m_channelCount = 1;
    Input m_lastInput;
    int m_framesDrawn = 0;
    QImage m_work;
    QImage m_trail;
    QImage m_output;
    // The empty frame each frame starts from.
    QImage m_blank;
    // m_work's pixels while a frame is drawn.
    QRgb* m_workPixels = nullptr;
    QImage m_background;
    QImage m_segment;
    SpectrumAnalyzer m_analyzer;
    SpectrumAnalyzer::Result m_result{};
    // The samples m_result was analysed from.
    std::vector<std::uint8_t> m_analysedSamples;
    std::size_t m_analysedBytes = 0;
    int m_analysedChannels = 0;
    bool m_analysedValid = false;
    std::array<int, kColumns> m_bars{};
    std::array<int, kColumns> m_peaks{};
    std::array<int, kColumns> m_holds{};
};

} // namespace aurevant
