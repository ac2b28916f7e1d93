#pragma once

#include "recording/recorderfacts.h"

#include <QString>

namespace aurevant {

// The window as the recording controller sees it. The main window implements it; tests
// implement it to read what was told and to answer the save dialog.
class RecordingView {
public:
    virtual ~RecordingView() = default;
    // The recorder's facts changed beyond its levels and lengths: a status, a file, a stop.
    virtual void recorderChanged() = 0;
    // The save dialog, opened on `folder` with `suggestedName` (a file name, may be empty); an
    // empty result when the user cancelled. The filter is "description|pattern", the default
    // extension has no dot.
    virtual QString askSaveFileName(const QString& filter, const QString& defaultExtension, const QString& folder,
        const QString& suggestedName) = 0;
    // A file was finished; the recording browser refreshes itself if it is shown.
    virtual void recordingFinished(const QString& path) = 0;
    // `path` takes the audio from now on: a take's first file, the next part, a file moved to
    // another folder. Told before the change of facts it brings.
    virtual void fileOpened(const QString& path) { static_cast<void>(path); }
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
