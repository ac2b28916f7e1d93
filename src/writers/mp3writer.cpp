#include "writers/mp3writer.h"

#include "writers/codectable.h"
#include "writers/tracktagfields.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace aurevant {

namespace {

// LAME's documented worst case for one encode call: 1.25 bytes per frame plus 7200.
constexpr int kLameSlackBytes = 7200;
constexpr int kOutputBytesPerSecondOfRate = 16;
constexpr int kQuality = 5;

// The rate of the MP3 file for a recording rate, or 0 when MPEG audio cannot carry it. MPEG-1
// from 32000 Hz, MPEG-2 below. LAME writes MPEG-2.5 (8000, 11025, 12000 Hz) only up to
// 64 kbit/s, so those recordings go into MPEG-2 at twice their rate to keep their bitrate.
int fileRate(std::uint32_t recordingRate)
{
    switch (recordingRate) {
    case 32000:
    case 44100:
    case 48000:
    case 16000:
    case 22050:
    case 24000:
        return static_cast<int>(recordingRate);
    case 8000:
    case 11025:
    case 12000:
        return static_cast<int>(2 * recordingRate);
    default:
        return 0;
    }
}

// Bytes of the MPEG audio frame whose header starts with these bytes, or 0 if they are none.
std::uint64_t frameLength(const std::uint8_t header[4])
{
    static constexpr int kMpeg1Kbit[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kMpeg2Kbit[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static constexpr int kMpeg1Rate[4] = {44100, 48000, 32000, 0};
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0)
        return 0;
    const int version = (header[1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int bitrateIndex = header[2] >> 4;
    const int rateIndex = (header[2] >> 2) & 3;
    if (version == 1 || kMpeg1Rate[rateIndex] == 0)
        return 0;
    const int kbit = version == 3 ? kMpeg1Kbit[bitrateIndex] : kMpeg2Kbit[bitrateIndex];
    const int rate = kMpeg1Rate[rateIndex] / (version == 3 ? 1 : version == 2 ? 2 : 4);
    const int bytesPerKbit = version == 3 ? 144000 : 72000;
    if (kbit == 0)
        return 0;
    return static_cast<std::uint64_t>(bytesPerKbit * kbit / rate + ((header[2] >> 1) & 1));
}

// LAME's Info frame: "Info", flags, counts, table of contents and its own extension.
constexpr std::size_t kInfoFrameBytes = 156;

// Where the Xing or Info tag of a frame starts: after the header and the side information.
std::size_t infoTagOffset(const std::uint8_t header[4])
{
    const bool mpeg1 = ((header[1] >> 3) & 3) == 3;
    const bool mono = (header[3] >> 6) == 3;
    constexpr std::size_t kHeaderBytes = 4;
    return kHeaderBytes + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
}

} // namespace

static_assert(std::endian::native == std::endian::little, "PCM blocks are little-endian 16-bit samples");

Mp3Writer::Mp3Writer(const QString& fileName, const WriterContext& context)
    : AudioWriter(fileName), m_lame(lame_init()), m_channels(context.format.channels),
      m_blockAlign(context.format.blockAlign), m_rate(context.format.samplesPerSec)
{
    const WaveFormat& format = context.format;
    const int rate = static_cast<int>(format.samplesPerSec);
    const int outRate = fileRate(format.samplesPerSec);
    if (!m_lame)
        throw WriterError(QStringLiteral("Can not initialize MP3 encoder"));

    lame_global_flags* lame = m_lame.get();
    lame_set_num_channels(lame, m_channels);
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, outRate);
    lame_set_mode(lame, m_channels == 1 ? MONO : DUAL_CHANNEL);
    lame_set_VBR(lame, vbr_off);
    lame_set_brate(lame, mp3Kbps(context.mp3BitrateIndex, format.samplesPerSec));
    lame_set_original(lame, 1);
    lame_set_error_protection(lame, 0);
    lame_set_emphasis(lame, 0);
    lame_set_strict_ISO(lame, 0);
    lame_set_disable_reservoir(lame, 0);
    lame_set_quality(lame, kQuality);
    // LAME puts an empty frame first, to be replaced by its Info frame when the file is finished.
    lame_set_bWriteVbrTag(lame, 1);
    lame_set_write_id3tag_automatic(lame, 0);
    if (outRate == 0 || m_channels < 1 || m_channels > 2 || m_blockAlign != 2 * m_channels ||
        lame_init_params(lame) < 0)
        throw WriterError(QStringLiteral("MP3 encoding parameters incompatible with this samplerate: %1Hz").arg(rate));

    m_output.resize(
        std::max<std::size_t>(std::size_t{kOutputBytesPerSecondOfRate} * format.samplesPerSec, 2 * kLameSlackBytes));
    m_maxFramesPerCall = static_cast<int>((m_output.size() - kLameSlackBytes) * 4 / 5);

    if (const int error = m_file.create(fileName, context.replaceExisting))
        throw WriterError(
            QStringLiteral("Can not create output file: %1 (%2)").arg(fileName, systemReason(error)), error);
    m_trackFrames = id3TrackFrames(context.trackTags);
    if (context.loudnessTags || context.chapters || context.trackTagsLater || !m_trackFrames.empty()) {
        const std::vector<std::uint8_t> tag =
            id3Tag(m_trackFrames.size() + static_cast<std::size_t>(tagRoomBytes(context.chapters)), m_trackFrames);
        if (const int error = m_file.write(tag.data(), tag.size()))
            throw WriterError(
                QStringLiteral("Can not create output file: %1 (%2)").arg(fileName, systemReason(error)), error);
        m_audioStart = tag.size();
    }
    if (context.loudnessTags)
        m_decodedPeak.emplace(m_channels);
}

Mp3Writer::~Mp3Writer()
{
    finishQuietly();
}

void Mp3Writer::finishFile()
{
    // After a failed write the file ends on its last whole frames; nothing follows a gap.
    int flushError = 0;
    int flushed = 0;
    if (!m_writeFailed) {
        flushed = lame_encode_flush(m_lame.get(), m_output.data(), static_cast<int>(m_output.size()));
        if (flushed > 0) {
            flushError = m_file.write(m_output.data(), static_cast<std::size_t>(flushed));
            if (m_decodedPeak)
                m_decodedPeak->add(m_output.data(), static_cast<std::size_t>(flushed));
        }
        // A full disk loses the last frames; what is in the file stays playable.
        if (flushError != 0)
            cutToWholeFrames();
    }
    if (m_infoFrameBytes > 0 && !m_writeFailed && flushError == 0)
        writeInfoFrame();
    if (m_audioStart > 0 && (m_replayGain || !m_chapters.empty() || m_laterTrackTags) && !m_writeFailed &&
        flushError == 0)
        writeTags(); // without them the recording is whole all the same
    const int closeError = m_file.close();
    if (flushed < 0)
        throw WriterError(QStringLiteral("MP3 encoding error %1").arg(flushed));
    if (const int error = firstFailure({flushError, closeError}))
        throw WriterError(QStringLiteral("Data write error! %1").arg(systemReason(error)), error);
}

int Mp3Writer::write(const void* data, int byteCount)
{
    if (m_writeFailed)
        return 0;
    // LAME only reads the samples; its interface just lacks the const.
    auto* samples = const_cast<short*>(static_cast<const short*>(data));
    int frames = byteCount > 0 ? byteCount / m_blockAlign : 0;
    m_inputFrames += frames;
    int written = 0;
    while (frames > 0) {
        const int frameCount = std::min(frames, m_maxFramesPerCall);
        const int encoded = m_channels == 1 ? lame_encode_buffer(m_lame.get(), samples, samples, frameCount,
                                                  m_output.data(), static_cast<int>(m_output.size()))
                                            : lame_encode_buffer_interleaved(m_lame.get(), samples, frameCount,
                                                  m_output.data(), static_cast<int>(m_output.size()));
        if (encoded < 0)
            throw WriterError(QStringLiteral("MP3 encoding error %1").arg(encoded));
        if (encoded > 0) {
            const std::size_t infoFrame = m_infoFramePending ? placeInfoFrame(encoded) : 0;
            if (const int error = m_file.write(m_output.data(), static_cast<std::size_t>(encoded))) {
                m_writeFailed = true;
                cutToWholeFrames();
                throw WriterError(QStringLiteral("Data write error! %1").arg(systemReason(error)), error);
            }
            written += encoded;
            if (m_decodedPeak)
                m_decodedPeak->add(m_output.data() + infoFrame, static_cast<std::size_t>(encoded) - infoFrame);
        }
        samples += frameCount * m_channels;
        frames -= frameCount;
    }
    return written;
}

std::size_t Mp3Writer::placeInfoFrame(int encoded)
{
    m_infoFramePending = false;
    // LAME's empty frame is a header and zeros; it leaves it out when the frame is too small for
    // an Info frame (kInfoFrameBytes after the side information).
    std::uint8_t* frame = m_output.data();
    const std::size_t size = frameLength(frame);
    if (size == 0 || size > static_cast<std::size_t>(encoded) || infoTagOffset(frame) + kInfoFrameBytes > size ||
        std::any_of(frame + 4, frame + size, [](std::uint8_t byte) { return byte != 0; }))
        return 0;
    // Until the finish it says only that it is no audio frame, so that a file left by a crash still
    // plays with its length taken from its size: mpg123 skips it, ffmpeg (which skips only an
    // Info frame with counts) plays it as one frame of silence.
    std::memcpy(frame + infoTagOffset(frame), "Info", 4);
    m_infoFrameBytes = size;
    return size;
}

void Mp3Writer::writeInfoFrame()
{
    std::vector<unsigned char> frame(m_infoFrameBytes);
    if (lame_get_lametag_frame(m_lame.get(), frame.data(), frame.size()) == frame.size())
        static_cast<void>(m_file.writeAt(m_audioStart, frame.data(), frame.size())); // the audio is whole without it
}

void Mp3Writer::writeTags()
{
    const std::vector<std::uint8_t> track = m_laterTrackTags ? id3TrackFrames(*m_laterTrackTags) : m_trackFrames;
    const std::vector<std::uint8_t> loudness = m_replayGain
        ? id3UserTextFrames(replayGainFields(withDecodedPeak(*m_replayGain)))
        : std::vector<std::uint8_t>();
    const std::vector<std::uint8_t> chapters = id3ChapterFrames(m_chapters, m_rate, m_inputFrames);
    const auto joined = [](std::initializer_list<const std::vector<std::uint8_t>*> parts) {
        std::vector<std::uint8_t> frames;
        for (const std::vector<std::uint8_t>* part : parts)
            frames.insert(frames.end(), part->begin(), part->end());
        return frames;
    };
    // What does not fit stays out: the chapters first, then the track's later tags.
    struct Choice {
        std::vector<std::uint8_t> frames;
        bool withChapters;
    };
    std::vector<Choice> choices;
    if (!chapters.empty())
        choices.push_back({joined({&track, &loudness, &chapters}), true});
    choices.push_back({joined({&track, &loudness}), false});
    if (m_laterTrackTags)
        choices.push_back({joined({&m_trackFrames, &loudness}), false});
    for (const Choice& choice : choices) {
        const std::vector<std::uint8_t> tag = id3Tag(m_audioStart, choice.frames);
        if (tag.empty())
            continue;
        if (m_file.writeAt(0, tag.data(), tag.size()) == 0)
            m_chaptersStored = choice.withChapters;
        return;
    }
}

void Mp3Writer::cutToWholeFrames() noexcept
{
    // LAME hands out bytes as its bit reservoir allows, not frame by frame, so the file may end
    // inside a frame; walking the headers from the start finds the end of the last whole one.
    std::uint64_t wholeEnd = m_audioStart;
    std::uint8_t header[4];
    while (m_file.readAt(wholeEnd, header, sizeof header) == static_cast<long>(sizeof header)) {
        const std::uint64_t length = frameLength(header);
        if (length == 0 || wholeEnd + length > m_file.position())
            break;
        wholeEnd += length;
    }
    const int error = m_file.truncate(wholeEnd);
    static_cast<void>(error);
}

ReplayGain Mp3Writer::withDecodedPeak(ReplayGain gain) const
{
    if (m_decodedPeak)
        gain.trackPeak = std::max(gain.trackPeak, m_decodedPeak->peak());
    return gain;
}

int Mp3Writer::moveTo(const QString& path)
{
    const int error = m_file.moveTo(path);
    if (error == 0)
        m_fileName = path;
    return error;
}

} // namespace aurevant
