#pragma once

#include "audio/waveformat.h"
#include "base/tracktags.h"
#include "writers/chapters.h"
#include "writers/tagroom.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

namespace aurevant {

class UserMessages;

// What a writer needs besides the file name: the recording format and the encoder settings
// as they were when the file was opened, and where to show a message.
struct WriterContext {
    WaveFormat format;
    int mp3BitrateIndex = 5;
    int oggQuality = 4;
    int flacLevel = 4;
    int opusKbps = 96;
    // Whether the file keeps room for the loudness tags written when it is finished.
    bool loudnessTags = false;
    // Whether the file keeps the larger room for chapters (kChapterRoomBytes) at its start, which
    // the loudness tags share; without it the room stays kTagRoomBytes.
    bool chapters = false;
    // The user agreed to replace an existing file of this name; without it no file is replaced.
    bool replaceExisting = false;
    // The title, artist and album the file is tagged with when it is created.
    TrackTags trackTags;
    // Whether the file keeps room for other track tags given when it is finished
    // (AudioWriter::setTrackTags), as it does for the loudness tags.
    bool trackTagsLater = false;
    UserMessages* messages = nullptr;
};

// The error every writer raises, from its constructor, from write() or from finish().
class WriterError : public std::runtime_error {
public:
    // code: the errno of a failed system call, -1 for other failures.
    explicit WriterError(const QString& message, int code = -1)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
    { }
    const QString& message() const { return m_message; }
    int code() const { return m_code; }

private:
    QString m_message;
    int m_code;
};

// One recording file, from its first PCM block to its last. Constructing a writer creates the
// file; finish() completes it so that it is playable and says whether that worked. A writer
// destroyed unfinished finishes its file quietly. Used by the thread that records; never
// used from two threads.
class AudioWriter {
public:
    virtual ~AudioWriter() = default;
    AudioWriter(const AudioWriter&) = delete;
    AudioWriter& operator=(const AudioWriter&) = delete;

    // Encodes one PCM block (a whole number of stereo frames) and returns the bytes this call
    // added to the file. Raises WriterError when the file cannot be written.
    virtual int write(const void* data, int byteCount) = 0;

    // False when the file format cannot hold byteCount more bytes of audio; the caller then
    // continues the recording in a new file.
    virtual bool hasRoomFor(std::int64_t byteCount) const
    {
        (void)byteCount;
        return true;
    }

    // Whether the file was removed from its folder while it is written.
    virtual bool fileRemoved() const = 0;
    // Copies what the file holds into a new file at `path` (never replacing one) and writes on
    // there. Returns 0 or the errno; on failure the old file stays in use.
    virtual int moveTo(const QString& path) = 0;

    // Writes what is still buffered and the encoder's last frames, brings the header up to date
    // and closes the file. Raises WriterError when any of that fails; the file then ends on what
    // was written whole. Does nothing the second time.
    void finish();

    const QString& fileName() const { return m_fileName; }

    // The loudness tags finish() writes into the room the file kept for them (see
    // WriterContext::loudnessTags). A file without that room, or after a failed write, gets none.
    void setReplayGain(const ReplayGain& gain) { m_replayGain = gain; }
    // The title, artist and album finish() writes into the same room in place of those the file
    // was created with (WriterContext::trackTags). A file without the room (see
    // WriterContext::trackTagsLater) keeps its own; WAV has none.
    void setTrackTags(const TrackTags& tags) { m_laterTrackTags = tags; }
    // The chapters finish() writes into the same room, beside the loudness tags.
    void setChapters(ChapterList chapters) { m_chapters = std::move(chapters); }
    // After finish(): whether the file itself now holds the chapters given. False for a format
    // without chapters (WAV), a file without the room, after a failed write, or when they did not
    // fit; the cue sheet beside the file then keeps them.
    bool chaptersStored() const { return m_chaptersStored; }

protected:
    explicit AudioWriter(QString fileName) : m_fileName(std::move(fileName)) { }
    // For the destructors of the writers: finishes a file nobody finished, ignoring failures.
    void finishQuietly() noexcept;

    QString m_fileName;
    std::optional<ReplayGain> m_replayGain;
    std::optional<TrackTags> m_laterTrackTags;
    ChapterList m_chapters;
    bool m_chaptersStored = false; // set by finishFile() when it wrote m_chapters

private:
    // The format's own completion, run once by finish().
    virtual void finishFile() = 0;

    bool m_finished = false;
};

} // namespace aurevant
