#pragma once

#include <QDateTime>
#include <QFileInfo>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace aurevant {

// What the recording browser knows of the files of a folder, and the checks and file operations
// of its commands. Plain functions without state; the listing ones run on the scanning thread.

// One listed recording.
struct RecordingEntry {
    QString file; // name without folder
    QString title;
    QString artist;
    int duration = 0; // whole seconds
    qint64 bytes = 0;
    QDateTime modified;
    std::optional<double> loudness; // LUFS, from the loudness tags

    bool operator==(const RecordingEntry&) const = default;
};

// The list shows at most this many characters of a name or a tag text.
inline constexpr int kMaxEntryText = 255;

// A listed recording: a plain, non-hidden file with the extension (any case) of one of the four
// output formats, and not empty.
bool isListedRecording(const QFileInfo& file);
// The listed recordings of `folder`, in the order the file system gives them; none for an empty
// or missing folder (never the process's current directory).
std::vector<QFileInfo> listRecordings(const QString& folder);
// The entry of a file: its tag's title and artist, its playing time and modification time.
RecordingEntry readEntry(const QFileInfo& file);

// "h:nn:ss" with whole hours, so 90,000 s is "25:00:00".
QString formatDuration(int seconds);
// A file's size in the unit that suits it, in the locale's form: "512 bytes", "1.5 MB" (units of
// 1000, as the desktop's file managers count).
QString formatFileSize(qint64 bytes);
// The output format a file's extension names, as the main window labels it ("MP3", "FLAC"); empty
// for any other extension.
QString formatOfFile(const QString& name);

// The name a rename gives the file, or the reason it is refused.
struct RenameCheck {
    QString newName; // valid when `refusal` is empty
    QString refusal;
};
// Checks the name typed for `oldName` in `folder`: not empty, no "/" or NUL, at most 255 bytes in
// the file system's encoding, no existing file. The old extension is added unless the typed name
// ends in one of the four audio extensions.
RenameCheck checkRename(const QString& folder, const QString& oldName, const QString& typed);

// Copies `source` to `target` through a temporary file in the target's folder that is renamed
// into place, so a failed copy never leaves half a file under the target's name. An existing
// target is replaced. The empty text on success, otherwise why it failed. Stops, leaving the
// target as it was, once `cancelled` is set. May run on any thread.
QString copyThroughTemporary(
    const QString& source, const QString& target, const std::atomic<bool>* cancelled = nullptr);

// Whether two paths name the same file (also through links); false when either is empty.
bool isSameFile(const QString& a, const QString& b);

// The program and arguments of a sound editor's command line (words with blanks in double quotes;
// never run by a shell) for `file`: the file replaces each "%f", or is added at the end when there
// is none. Empty for a blank command.
QStringList editorCommandLine(const QString& command, const QString& file);
// The sound editor in `folder`: "trimlet", else "lumetra"; empty when neither is an executable
// file there or `folder` is empty.
QString findSoundEditor(const QString& folder);
// The folder the sound editor's own settings name (QSettings "Velmora"/"Lumetra", Settings/path).
QString soundEditorFolder();

// Dragging out starts once the pointer is this far from where the button went down, across or
// down.
inline constexpr int kDragThreshold = 10;
bool isDragDistance(const QPoint& from, const QPoint& to);

} // namespace aurevant
