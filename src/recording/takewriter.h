#pragma once

#include "writers/audiowriter.h"
#include "writers/chapters.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace aurevant {

class LoudnessMeter;

// The file a take writes: its writer, the loudness meter whose result goes into the file's tags,
// and the watch for the file being removed with its folder. With tracks, beside it a file of each
// side of a mix ("NAME (computer)", "NAME (microphone)", same format), written frame for frame
// with it and finished, tagged, moved and named with it. Used by the recorder's thread.
class TakeWriter {
public:
    using Factory =
        std::function<std::unique_ptr<AudioWriter>(int codec, const QString& path, const WriterContext& context)>;

    // The rescue of a file whose folder was removed.
    struct Rescue {
        QString removedPath;
        QString newPath;
        int error = 0; // the errno when the copy failed; the file then stays where it was
    };

    TakeWriter();
    ~TakeWriter();

    void setFactory(Factory factory) { m_createWriter = std::move(factory); }

    // What each side's file adds to the name of the take's file.
    static QString outputTrackSuffix() { return QStringLiteral(" (computer)"); }
    static QString inputTrackSuffix() { return QStringLiteral(" (microphone)"); }
    // The side files of the take's file at `path`: the output's, then the input's.
    static QStringList trackPathsFor(const QString& path);

    // Creates the file at `path`, or under the next free name when another program took that one
    // a moment ago, and returns the path of the file written; `withTracks` (stereo only), also
    // the files of the mix's sides. Raises WriterError when a file could not be created (and
    // leaves none of them).
    QString open(int codec, QString path, const WriterContext& context, bool withTracks = false);
    // The side files of the file open or closed last; empty without tracks.
    const QStringList& trackPaths() const { return m_trackPaths; }
    bool isOpen() const { return m_writer != nullptr; }
    bool hasRoomFor(int bytes) const { return m_writer->hasRoomFor(bytes); }
    // Encodes and measures one block; returns the bytes it added to the file. Raises WriterError.
    // With tracks, `tracks` holds the block's frames of both sides (16-bit: output left and
    // right, input left and right), silence when null.
    int write(const std::uint8_t* data, int size, const std::uint8_t* tracks = nullptr);
    // Checked every few seconds of audio: whether the file was removed with its folder.
    bool removedWithFolder();
    // What the removed file holds moves to a new file of the same name in `folder`, and the
    // recording goes on there.
    Rescue rescueInto(const QString& folder);
    // The chapters close() writes into the file; the cue sheet kept beside it goes once the file
    // holds them (a WAV file keeps it).
    void setChapters(ChapterList chapters) { m_chapters = std::move(chapters); }
    // The track close() tags the file with, in place of the one it was opened with.
    void setTrackTags(const TrackTags& tags) { m_laterTrackTags = tags; }
    // Completes the file with its tags and chapters; the reason when completing it failed.
    std::optional<QString> close();
    // Lets go of a file whose writing failed, without completing it again.
    void discard();

private:
    // One side's file and its meter.
    struct Track {
        std::unique_ptr<AudioWriter> writer;
        std::unique_ptr<LoudnessMeter> loudness;
    };
    void openTracks(int codec, const WriterContext& context);
    // Completes one writer with its tags and chapters; the reason when that failed.
    std::optional<QString> finish(AudioWriter& writer, LoudnessMeter* loudness, const ChapterList& chapters);

    Factory m_createWriter;
    std::vector<Track> m_tracks;
    QStringList m_trackPaths;
    std::vector<std::int16_t> m_trackBlock; // one side's frames of a block
    std::uint32_t m_rate = 0;
    int m_codec = 0;
    std::int64_t m_bytesPerSecond = 0;
    int m_bytesPerFrame = 4;
    std::int64_t m_bytesSinceRemovalCheck = 0;
    std::unique_ptr<AudioWriter> m_writer;
    std::unique_ptr<LoudnessMeter> m_loudness;
    ChapterList m_chapters;
    std::optional<TrackTags> m_laterTrackTags;
};

} // namespace aurevant
