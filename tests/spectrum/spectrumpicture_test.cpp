/*
 * Tests the spectrum display from the numbers up to the pixels on screen. Blocks of interleaved
 * 16-bit samples go through the analysis into bars and peaks, which are drawn into a working
 * picture and then appear in an output picture that the control scales. Some tests compare values
 * worked out by hand or by a plain Fourier sum, others read single columns as strings, and the
 * last compares whole pictures with stored ones. Bars, peaks and trails carry over from frame to
 * frame, so the number and order of drawBuffer() calls matter in many tests.
 */
#include "controls/spectrumdisplay.h"
#include "spectrum/spectrumpicture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace aurevant;

namespace {

constexpr int W = SpectrumPicture::kWidth;
constexpr int H = SpectrumPicture::kHeight;
// Both colours are fully opaque because QImage::pixel() reports alpha ff for formats without an
// alpha channel, and lit() compares the whole value.
constexpr QRgb kBack = 0xff102030;
constexpr QRgb kFore = 0xffe0f0ff;

// A frame holds one sample per channel, so the block has frames times channels values. The cast
// comes first to make the product in size_t.
std::vector<std::int16_t> constantBlock(int frames, int channels, std::int16_t value)
{
    return std::vector<std::int16_t>(static_cast<std::size_t>(frames) * channels, value);
}

// As long as the loud blocks of 4410 stereo frames, so a test that swaps them changes the content
// and nothing else.
std::vector<std::int16_t> silentBlock()
{
    return constantBlock(4410, 2, 0);
}

// drawBuffer() takes bytes, not samples: 4410 stereo frames are 8820 samples or 17,640 bytes.
int byteCount(const std::vector<std::int16_t>& samples)
{
    return static_cast<int>(samples.size() * sizeof(std::int16_t));
}

bool lit(const QImage& image, int x, int y)
{
    return image.pixel(x, y) == kFore;
}

// The rows of column x that are lit, as a string of '#' and '.', top to bottom.
std::string column(const QImage& image, int x)
{
    std::string rows;
    for (int y = 0; y < H; ++y)
        rows += lit(image, x, y) ? '#' : '.';
    return rows;
}

// Both ends are included. With H at 38, rows 34 to 37 give 34 dots and four '#', a bar of height 4
// standing on the bottom.
std::string expectedColumn(int fromRow, int toRow)
{
    std::string rows;
    for (int y = 0; y < H; ++y)
        rows += y >= fromRow && y <= toRow ? '#' : '.';
    return rows;
}

TEST(SpectrumAnalysis, ConstantBlockGivesTheWorkedValues)
{
    // 100 ms at 44100 Hz: one 20 ms period of it, 3,528 bytes, is analysed.
    const auto block = constantBlock(4410, 2, 25600);
    // Samples of 25600 become points of 4.0, and each point after the first loses 0.9 of the one
    // before it, leaving 0.4. Bin 0 is the plain sum, 4 + 255 * 0.4 = 106. In the other bins the
    // constant part cancels and 3.6 remains, which rounds to 4. Bands are five columns apart, so
    // columns 1 and 6 lie in bands 0 and 1.
    SpectrumPicture picture(kBack, kFore);
    picture.setMode(VisualMode::Fft2);
    picture.drawBuffer(block.data(), byteCount(block), 20, 44100, 2);
    EXPECT_EQ(picture.analysedBytes(), 3528);
    EXPECT_EQ(picture.result()[0], 106);
    for (int k = 1; k < 128; ++k)
        ASSERT_EQ(picture.result()[static_cast<std::size_t>(k)], 4) << k;
    EXPECT_EQ(picture.bar(0), H) << "the first band stands at full height";
    for (int band = 1; band < SpectrumPicture::kBands; ++band)
        EXPECT_EQ(picture.bar(band), 4) << band;
    EXPECT_EQ(column(picture.work(), 1), expectedColumn(0, H - 1));
    EXPECT_EQ(column(picture.work(), 6), expectedColumn(H - 4, H - 1));
}

TEST(SpectrumAnalysis, AnalysedLengthFollowsTheRefreshPeriod)
{
    struct Case {
        int length, interval, rate, channels, expected;
    };
    // The expected length is rate * interval / 1000 frames in bytes, but no more than the buffer
    // holds. At 22050 Hz mono, 20 ms are 441 frames of 2 bytes, so 882; at 44100 Hz stereo 3,528
    // bytes are wanted and a buffer of 2,048 is used whole. A rate or channel count of zero gives
    // 0.
    const Case cases[] = {
        {524288, 20, 44100, 2, 3528},
        {2048, 20, 44100, 2, 2048}, // all 512 frames of a played buffer
        {2048, 20, 22050, 1, 882},
        {4000, 0, 44100, 2, 4000}, // no period: the whole buffer, no division by zero
        {4000, 2000, 44100, 2, 4000}, // a period of more than a second
        {4000, 20, 0, 2, 0},
        {4000, 20, 44100, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(analysedByteCount(c.length, c.interval, c.rate, c.channels), c.expected)
            << c.length << " " << c.interval << " " << c.rate << " " << c.channels;
}

TEST(SpectrumAnalysis, FiveHundredTwelveFramesAreTakenTwoByTwo)
{
    // The first half loud, the second silent: with two frames per point the loud half fills
    // points 0 to 127.
    std::vector<std::int16_t> block(1024, 0);
    // 512 samples are 256 stereo frames, and at two frames per point they make 128 points.
    std::fill(block.begin(), block.begin() + 512, std::int16_t{25600});
    SpectrumAnalyzer analyzer;
    SpectrumAnalyzer::Result result{};
    analyzer.analyze(VisualMode::Fft2, block.data(), 2048, 2, result);

    // The expected input is built independently of the analyzer: 4.0 at point 0, then 0.4 up to
    // point 127, -3.6 at point 128 where the signal drops, and 0 from there on. Bin 0 is therefore
    // 4 + 127 * 0.4 - 3.6 = 51.2, rounded to 51.
    std::vector<std::complex<double>> points(256);
    for (int k = 0; k < 256; ++k) {
        const double value = k < 128 ? 4.0 : 0.0;
        const double previous = k == 0 ? 0.0 : (k - 1 < 128 ? 4.0 : 0.0);
        points[static_cast<std::size_t>(k)] = k == 0 ? value : value - 0.9 * previous;
    }
    // A slow direct Fourier sum serves as the reference. For real input the upper 128 bins mirror
    // the lower ones, so half of them is enough.
    for (int bin = 0; bin < 128; ++bin) {
        std::complex<double> sum;
        for (int n = 0; n < 256; ++n)
            sum += points[static_cast<std::size_t>(n)] * std::polar(1.0, -2 * M_PI * bin * n / 256);
        ASSERT_EQ(result[static_cast<std::size_t>(bin)], std::lround(std::abs(sum))) << bin;
    }
}

// The trail's blend works on several bytes at once; every byte must still come out as the
// byte-wise formula gives it, for any weight and for pictures of any size.
TEST(SpectrumPictures, BlendGivesEveryByteTheWeightedMeanOfTheTwo)
{
    struct Case {
        QSize size;
        QImage::Format format;
        int alpha;
    };
    // The small pictures have sizes that do not divide evenly into larger steps, which exercises
    // the leftover bytes. A weight of 0 must give back the first picture and 32 the second.
    const Case cases[] = {{{W, H}, QImage::Format_RGB32, SpectrumPicture::kTrailAlpha},
        {{W, H}, QImage::Format_RGB32, 0}, {{W, H}, QImage::Format_RGB32, 32}, {{5, 3}, QImage::Format_RGB888, 17},
        {{1, 1}, QImage::Format_RGB888, 31}};
    // A fixed seed repeats the same bytes in each run, so a failing index can be looked at again.
    // The unsigned arithmetic may wrap, and the top byte is taken because the low bits of such a
    // generator repeat quickly.
    std::uint32_t seed = 12345;
    const auto nextByte = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<uchar>(seed >> 24);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        QImage first(c.size, c.format);
        QImage second(c.size, c.format);
        QImage out(c.size, c.format);
        // QImage pads each line to a multiple of four bytes, and sizeInBytes() includes that. The
        // 5 by 3 picture has 15 bytes of pixels per line but 48 bytes in all, and the padding is
        // compared too.
        const auto bytes = static_cast<std::size_t>(first.sizeInBytes());
        for (std::size_t i = 0; i < bytes; ++i) {
            first.bits()[i] = nextByte();
            // Runs of equal bytes as well as differing ones.
            second.bits()[i] = i % 40 < 16 ? first.bits()[i] : nextByte();
        }
        SpectrumPicture::blend(first, second, c.alpha, out);
        // The weights add up to 32, hence the shift by 5, which rounds down. With bytes 100 and
        // 200 and a weight of 17 this is (1500 + 3400) >> 5 = 153.
        for (std::size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(
                out.constBits()[i], (first.constBits()[i] * (32 - c.alpha) + second.constBits()[i] * c.alpha) >> 5)
                << i;
    }
}

// A recorder's block is drawn over several frames from the same place; what it holds may change
// there, and so may the mode. Each frame's values are those of a fresh analysis.
TEST(SpectrumPictures, ABlockDrawnAgainInPlaceIsAnalysedAsItIsNow)
{
    auto block = constantBlock(4410, 2, 25600);
    struct Step {
        const char* what;
        VisualMode mode;
        std::int16_t value;
        int channels;
    };
    // Each step changes at most one thing from the step before: the samples, the mode or the
    // channel count. A failure then points at the change that went unnoticed.
    const Step steps[] = {{"loud", VisualMode::Fft2, 25600, 2}, {"the same again", VisualMode::Fft2, 25600, 2},
        {"silent in place", VisualMode::Fft2, 0, 2}, {"loud in place", VisualMode::Fft2, 12800, 2},
        {"another mode", VisualMode::Vu, 12800, 2}, {"as one channel", VisualMode::Vu, 12800, 1},
        {"the wave", VisualMode::Wave, 12800, 1}};
    SpectrumPicture picture(kBack, kFore);
    SpectrumAnalyzer analyzer;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::fill(block.begin(), block.end(), step.value);
        // The mode is set just when it differs, so that steps which change the samples or channels
        // alone get no help from whatever a mode change may reset.
        if (picture.mode() != step.mode)
            picture.setMode(step.mode);
        picture.drawBuffer(block.data(), byteCount(block), 20, 44100, step.channels);
        SpectrumAnalyzer::Result fresh{};
        // analysedBytes() has to be read after drawBuffer(), as the length depends on the channel
        // count: 3,528 bytes for two channels, 1,764 for one.
        analyzer.analyze(step.mode, block.data(), picture.analysedBytes(), step.channels, fresh);
        EXPECT_EQ(picture.result(), fresh);
    }
}

TEST(SpectrumPictures, SilenceLetsBarsFallAndPeaksSinkAfterTheHold)
{
    const auto loud = constantBlock(4410, 2, 25600);
    const auto silent = silentBlock();
    SpectrumPicture picture(kBack, kFore);
    picture.drawBuffer(loud.data(), byteCount(loud), 20, 44100, 2);
    ASSERT_EQ(picture.bar(0), H);
    // The bar loses 3 rows per silent frame, from 38 down to 8 after ten, while the peak mark
    // stays at the top.
    for (int frame = 1; frame <= 10; ++frame) {
        picture.drawBuffer(silent.data(), byteCount(silent), 20, 44100, 2);
        EXPECT_EQ(picture.bar(0), std::max(0, H - 3 * frame));
        EXPECT_EQ(picture.peak(0), H) << "held for ten frames";
    }
    // From the eleventh silent frame the peak sinks one row at a time, here from 37 to 33.
    for (int frame = 1; frame <= 5; ++frame) {
        picture.drawBuffer(silent.data(), byteCount(silent), 20, 44100, 2);
        EXPECT_EQ(picture.peak(0), H - frame);
    }
}

TEST(SpectrumPictures, SmallBarsShowOnlyInTheHatchedBands)
{
    SpectrumAnalyzer::Result result{};
    result[2] = 2; // band 1
    result[4] = 1; // band 2
    SpectrumPicture flat(kBack, kFore);
    flat.setMode(VisualMode::Fft2);
    flat.drawAnalysed(result, 2);
    SpectrumPicture hatched(kBack, kFore);
    hatched.setMode(VisualMode::Fft7);
    hatched.drawAnalysed(result, 2);
    // A bar of 2 has its peak mark in row 36, one of 1 in row 37. The flat picture must show that
    // single row and no bar below it.
    for (int band : {1, 2}) {
        SCOPED_TRACE(band);
        const int x = 5 * band + 1;
        const int peakRow = H - flat.bar(band);
        // The solid picture shows only the peak mark, on top of where the bar would be.
        EXPECT_EQ(column(flat.work(), x), expectedColumn(peakRow, peakRow));
        // Hatching need not light each pixel, so one lit pixel among the four across the band is
        // enough.
        bool drawnBelowPeak = false;
        for (int dx = 0; dx < 4; ++dx)
            drawnBelowPeak = drawnBelowPeak || lit(hatched.work(), x + dx, H - 1);
        EXPECT_TRUE(drawnBelowPeak);
    }
}

TEST(SpectrumPictures, TexturedBandsAreDrawnAtEvenHeights)
{
    SpectrumAnalyzer::Result result{};
    result[2] = 7; // band 1: a bar of 7 is drawn 6 high
    result[4] = 5; // band 2: a peak of 5 is marked at 6
    SpectrumPicture picture(kBack, kFore);
    picture.setMode(VisualMode::Fft);
    picture.setSegment(QImage()); // no texture: only the marks and the segment copy count
    // The segment is filled with the foreground colour, so a pixel copied from it counts as lit in
    // column().
    QImage segment(4, H, QImage::Format_RGB888);
    segment.fill(QColor(kFore));
    picture.setSegment(segment);
    picture.drawAnalysed(result, 2);
    // Band 1: 6 rows of bar, the peak of 7 marked at 8; band 2: 4 rows, the peak of 5 marked at 6.
    EXPECT_EQ(column(picture.work(), 6), std::string(30, '.') + "#." + std::string(6, '#'));
    EXPECT_EQ(column(picture.work(), 11), std::string(32, '.') + "#." + std::string(4, '#'));
}

TEST(SpectrumPictures, LevelBarsFillOneRowPerChannel)
{
    struct Case {
        int channels;
        std::vector<std::pair<int, int>> rows; // first and last lit row of each channel
    };
    // Two channels get 18 rows each with row 19 dark between them, and a single channel gets all
    // 37 rows below row 0.
    const Case cases[] = {{2, {{1, 18}, {20, 37}}}, {1, {{1, 37}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        // 882 frames are exactly one 20 ms period at 44100 Hz, and 64 * 256 = 16384 is half of the
        // 16-bit range.
        const auto block = constantBlock(882, c.channels, 64 * 256); // half scale
        SpectrumPicture picture(kBack, kFore);
        picture.setMode(VisualMode::Vu);
        picture.drawBuffer(block.data(), byteCount(block), 20, 44100, c.channels);
        std::string expected(H, '.');
        for (const auto& [first, last] : c.rows)
            for (int y = first; y <= last; ++y)
                expected[static_cast<std::size_t>(y)] = '#';
        EXPECT_EQ(column(picture.work(), 62), expected) << "the bar is 63 pixels long";
        EXPECT_EQ(column(picture.work(), 63), std::string(H, '.'));
    }
}

// With 255 channels there are far more than the picture has rows, so a height per channel would
// come to zero. The point is that both modes finish drawing; the last check merely confirms the
// mode.
TEST(SpectrumPictures, ManyChannelsStayWithinTheBars)
{
    const auto block = constantBlock(100, 255, 20000);
    SpectrumPicture picture(kBack, kFore);
    picture.setMode(VisualMode::Vu2);
    picture.drawBuffer(block.data(), byteCount(block), 20, 44100, 255);
    picture.setMode(VisualMode::Wave);
    picture.drawBuffer(block.data(), byteCount(block), 20, 44100, 255);
    EXPECT_EQ(picture.mode(), VisualMode::Wave);
}

// Indices 0 to 10 are valid and map to their mode. Numbers on either side, including a negative
// one, fall back to Fft2.
TEST(SpectrumPictures, StoredModeNumbersOutsideTheElevenAreTheDefault)
{
    EXPECT_EQ(visualModeFromIndex(0), VisualMode::None);
    EXPECT_EQ(visualModeFromIndex(10), VisualMode::Vu2);
    EXPECT_EQ(visualModeFromIndex(11), VisualMode::Fft2);
    EXPECT_EQ(visualModeFromIndex(-1), VisualMode::Fft2);
    EXPECT_EQ(visualModeFromIndex(255), VisualMode::Fft2);
}

// Vu2 is the last mode, so one click wraps round to None. The list is connected before setMode()
// yet holds None alone: a change made by code is not announced, a click is.
TEST(SpectrumDisplayControl, ClicksCycleBackToAnEmptyPicture)
{
    SpectrumDisplay display;
    display.show();
    std::vector<VisualMode> told;
    QObject::connect(&display, &SpectrumDisplay::modeChanged, [&](VisualMode mode) { told.push_back(mode); });
    display.setMode(VisualMode::Vu2);
    const auto loud = constantBlock(4410, 2, 25600);
    display.drawBuffer(loud.data(), byteCount(loud), 20, 44100, 2);
    QMouseEvent press(
        QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&display, &press);
    ASSERT_EQ(told, std::vector<VisualMode>{VisualMode::None});
    // The frame drawn before the click was loud, so a remnant of its bars or trail would show up
    // here as a pixel that is not background.
    display.drawBuffer(loud.data(), byteCount(loud), 20, 44100, 2);
    const QImage& output = display.picture().output();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            ASSERT_EQ(output.pixel(x, y), SpectrumDisplay::kBack) << x << "," << y;
}

TEST(SpectrumDisplayControl, ATwiceAsLargeControlShowsEveryPixelAsASharpSquare)
{
    SpectrumDisplay display;
    display.resize(2 * W, 2 * H);
    display.show();
    const auto loud = constantBlock(4410, 2, 25600);
    for (int i = 0; i < 3; ++i)
        display.drawBuffer(loud.data(), byteCount(loud), 20, 44100, 2);
    // Converting to RGB32 makes the pixel values comparable with the picture's. The size is
    // checked first, since the loops rely on one image pixel per control pixel.
    const QImage shown = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(2 * W, 2 * H));
    const QImage& picture = display.picture().output();
    for (int y = 0; y < 2 * H; ++y)
        for (int x = 0; x < 2 * W; ++x)
            ASSERT_EQ(shown.pixel(x, y), picture.pixel(x / 2, y / 2)) << x << "," << y;
}

// At its own size the picture is shown as it is, and at a whole multiple as sharp squares.
TEST(SpectrumDisplayControl, AtItsOwnSizeAndThreeTimesItShowsThePictureExactly)
{
    for (const int scale : {1, 3}) {
        SCOPED_TRACE(scale);
        SpectrumDisplay display;
        display.resize(scale * W, scale * H);
        display.show();
        const auto loud = constantBlock(4410, 2, 25600);
        for (int i = 0; i < 3; ++i)
            display.drawBuffer(loud.data(), byteCount(loud), 20, 44100, 2);
        const QImage shown = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), QSize(scale * W, scale * H));
        const QImage& picture = display.picture().output();
        // Integer division maps each square of scale by scale pixels to one picture pixel, so
        // smoothing at the edges would fail the comparison.
        for (int y = 0; y < scale * H; ++y)
            for (int x = 0; x < scale * W; ++x)
                ASSERT_EQ(shown.pixel(x, y), picture.pixel(x / scale, y / scale)) << x << "," << y;
    }
}

// Every picture after a few frames of a fixed signal, against the stored one; a difference leaves
// the picture made beside it as <mode>.actual.png.
TEST(SpectrumPictures, EveryModeDrawsItsGoldenPicture)
{
    std::vector<std::int16_t> block(4410 * 2);
    for (std::size_t i = 0; i < block.size() / 2; ++i) {
        const double t = static_cast<double>(i) / 44100;
        // The two tones on the left add up to 18000 at most and the right reaches 20000, so both
        // fit into 16 bits. Different channels make a mix-up of left and right visible.
        block[2 * i] =
            static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440 * t) + 6000 * std::sin(2 * M_PI * 5000 * t));
        block[2 * i + 1] = static_cast<std::int16_t>(20000 * std::sin(2 * M_PI * 150 * t));
    }
    for (int mode = 0; mode < kVisualModeCount; ++mode) {
        SCOPED_TRACE(mode);
        SpectrumPicture picture(SpectrumDisplay::kBack, SpectrumDisplay::kFore);
        picture.setBackground(SpectrumPicture::themedBackground(SpectrumDisplay::kBack, SpectrumDisplay::kUnlit));
        picture.setSegment(SpectrumPicture::themedSegment(SpectrumDisplay::kBack, SpectrumDisplay::kLit));
        picture.setMode(static_cast<VisualMode>(mode));
        // Each frame starts 400 samples, or 200 stereo frames, further on, so successive pictures
        // differ and the effects that build up over time are part of the result.
        for (int frame = 0; frame < 4; ++frame)
            picture.drawBuffer(block.data() + frame * 400, byteCount(block) - frame * 1600, 20, 44100, 2);
        const QString golden = QStringLiteral(GOLDEN_DIR "/mode%1.png").arg(mode);
        const QImage expected(golden);
        const QImage actual = picture.output().convertToFormat(QImage::Format_RGB32);
        // A stored picture that is absent or can't be read is null and fails like a differing one,
        // so the actual picture is still saved. ADD_FAILURE() lets the loop go on, and one run
        // reports all modes that differ.
        if (expected.isNull() || expected.convertToFormat(QImage::Format_RGB32) != actual) {
            actual.save(QStringLiteral(GOLDEN_DIR "/mode%1.actual.png").arg(mode));
            ADD_FAILURE() << "differs from " << golden.toStdString();
        }
    }
}

} // namespace
