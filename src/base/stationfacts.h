#pragma once

#include <QString>

namespace aurevant {

// What the program's takes of internet radio stations amount to, for the window and the commands
// to decide from: the newest take's file, size and time.
struct StationFacts {
    // A take runs that was not asked to stop.
    bool recording = false;
    // A take was asked to stop and its file is being finished.
    bool stopping = false;
    // Empty before the station's first audio.
    QString file;
    qint64 bytes = 0;
    qint64 elapsedMs = 0;

    bool active() const { return recording || stopping; }
};

} // namespace aurevant
