#pragma once

#include <QString>

namespace aurevant {

// What the status line says, in the order of its texts.
enum class RecorderStatus { Ready, Recording, Listening, Paused, Playing };

// What the recording controller shows and asks. The main window implements it; tests implement
// it to read what was shown and to answer the save dialog.
class RecordingView {
public:
    enum class Button { Start, Stop, Pause, Play, Folder };

    virtual ~RecordingView() = default;
    virtual void setButtonEnabled(Button button, bool enabled) = 0;
    // "Ready", "Recording", "Listen...", "Pause" or "Play".
    virtual void showStatus(RecorderStatus status) = 0;
    // The file label: its text and its hint (the full path).
    virtual void showFileName(const QString& text, const QString& hint) = 0;
    virtual void setTimeText(const QString& text) = 0;
    virtual void setRecordLevelSlider(int position) = 0;
    // The save dialog, opened on `folder` with `suggestedName` (a file name, may be empty); an
    // empty result when the user cancelled. The filter is "description|pattern", the default
    // extension has no dot.
    virtual QString askSaveFileName(const QString& filter, const QString& defaultExtension, const QString& folder,
        const QString& suggestedName) = 0;
    // Playback side: stop and release the stream, clear the spectrum and the position slider.
    virtual void stopPlayback() = 0;
    virtual void setPlaybackPaused(bool paused) = 0;
    // A file was finished; the recording browser refreshes itself if it is shown.
    virtual void recordingFinished(const QString& path) = 0;
};

// The scheduler as the controller sees it.
class RecordingScheduler {
public:
    virtual ~RecordingScheduler() = default;
    // The user stopped the recording of the running event.
    virtual void userStoppedRunningEvent() = 0;
    // Name of the event whose recording runs; empty when none.
    virtual QString runningEventName() const = 0;
};

} // namespace aurevant
