#pragma once

#include <QString>

namespace aurevant {

// What playback shows beyond the recorder's controls. The main window implements it; tests
// implement it to answer the open dialog.
class PlaybackView {
public:
    virtual ~PlaybackView() = default;
    // The open dialog; an empty result when the user cancelled. The filter is "description|patterns".
    virtual QString askOpenFileName(const QString& filter, const QString& folder) = 0;
    // The position slider back to 0 and, when asked, an empty spectrum display.
    virtual void resetPlaybackDisplay(bool clearSpectrum) = 0;
};

} // namespace aurevant
